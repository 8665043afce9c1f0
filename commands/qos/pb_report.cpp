/*
 * Prints a card's packet buffer statistics as JSON or as text. print_card_pb_stats counts the DMA
 * and P4IG ports to choose between the eop and sop counters, and for JSON builds the card's object
 * through card_json. For text it sets the locale, then draws a diagram of per-port packet counts
 * when no table option is set. Otherwise it prints the queue occupancy tables and, with
 * pf_statistics, the uplink packet FIFO tables. The tables k_iq_metrics, k_oq_metrics and
 * k_pf_fields hold each statistic once and feed both the JSON and the text tables.
 */
#include "commands/qos/pb_report.h"

#include <climits>
#include <clocale>
#include <cstdio>
#include <cwchar>
#include <functional>

#include "app/runtime/runtime.h"

namespace {

// A character of the diagram through "%lc", as the user's locale encodes it.
// Where the locale's character set lacks it (the C locale has no arrows),
// the conversion fails and printf would stop mid-line: an ASCII stand-in
// keeps every line whole.
std::string glyph(wchar_t c, char ascii) {
    // b holds one multibyte character and its terminator. A negative count from snprintf marks the
    // failed conversion and selects the ASCII character.
    char b[MB_LEN_MAX + 1];
    const int n = snprintf(b, sizeof(b), "%lc", static_cast<wint_t>(c));
    return n > 0 ? std::string(b, static_cast<size_t>(n)) : std::string(1, ascii);
}

// Each glyph is resolved when a pb_glyphs_s is built, so it follows the locale in force at that
// moment. The diagram printers build theirs on each call, after print_card_pb_stats has called
// setlocale.
struct pb_glyphs_s {
    std::string bar = glyph(L'\u007c', '|');
    std::string left = glyph(L'\u2190', '<');
    std::string up = glyph(L'\u2191', '^');
    std::string right = glyph(L'\u2192', '>');
    std::string down = glyph(L'\u2193', 'v');
    std::string bullet = glyph(L'\u25cf', 'o');
};

// b gives n spaces and d gives n dashes; together they set every width in the diagram.
std::string b(int n) { return std::string(static_cast<size_t>(n), ' '); }
std::string d(int n) { return std::string(static_cast<size_t>(n), '-'); }
// 16 bytes fit any 32-bit unsigned value, whose 10 digits fill the 10-wide fields used here, plus
// the terminator.
std::string num(const char* fmt, uint32_t v) {
    char s[16];
    snprintf(s, sizeof(s), fmt, v);
    return s;
}
// L left-aligns a value in 10 columns, R right-aligns it, and C centres it. For example, C(42)
// gives four spaces, "42", then four spaces.
std::string L(uint32_t v) { return num("%-10u", v); }
std::string R(uint32_t v) { return num("%10u", v); }
std::string C(uint32_t v) { return centre_pad_10(std::to_string(v)); }
// The lists come from the ports a card reported: one that is missing prints 0.
uint32_t at(const std::vector<uint32_t>& v, size_t i) { return i < v.size() ? v[i] : 0; }

void line(const std::string& s) {
    fputs(s.c_str(), stdout);
    fputc('\n', stdout);
}

// Lines 1 to 5: the title and the DMA ports above the buffer.
void diagram_top(const pb_diagram_lists_s& l, const pb_glyphs_s& g) {
    line("Packet Buffer (PB) statistics:");
    line("");
    line(b(6) + d(127));
    // The labels of the two DMA ports sit over the two halves of the buffer's top edge.
    line(b(5) + g.bar + b(28) + "UXDMA0" + b(29) + g.bar + b(28) + "UXDMA1" + b(29) + g.bar);
    line(" --- " + d(128) + " ---");
    // DMA port 0's and port 1's counts: in is followed by a down arrow and out by an up arrow. A
    // port missing from the lists shows 0, through at.
    line(g.bar + b(3) + g.bar + b(19) + C(at(l.dma_in, 0)) + " " + g.down + b(2) + C(at(l.dma_out, 0)) + " " + g.up +
         b(38) + C(at(l.dma_in, 1)) + " " + g.down + b(2) + C(at(l.dma_out, 1)) + " " + g.up + b(19) + g.bar + b(3) +
         g.bar);
}

// One box row: bar, a 3-character side label, bar, the interior, bar, label, bar. Every caller
// passes a 128-wide interior.
std::string box_line(const pb_glyphs_s& g, const char* left, const std::string& inside, const char* right) {
    return g.bar + left + g.bar + inside + g.bar + right + g.bar;
}

std::string p4_out_line(const pb_diagram_lists_s& l, const pb_glyphs_s& g, size_t i, const char* left,
                        const char* right) {
    // P4IG out is on the left with a left arrow and P4EG out on the right with a right arrow. The
    // widths 3 + 10 + 102 + 10 + 3 come to the 128-wide interior.
    return box_line(g, left, " " + g.left + " " + L(at(l.p4ig_out, i)) + b(102) + R(at(l.p4eg_out, i)) + " " + g.right + " ",
                    right);
}

std::string p4_in_line(const pb_diagram_lists_s& l, const pb_glyphs_s& g, size_t i, const char* left,
                       const char* right) {
    // Mirrors p4_out_line with the in counts and the arrows reversed.
    return box_line(g, left, " " + g.right + " " + L(at(l.p4ig_in, i)) + b(102) + R(at(l.p4eg_in, i)) + " " + g.left + " ",
                    right);
}

// The last five lines of both diagrams: the uplinks below the buffer.
void diagram_bottom(const pb_diagram_lists_s& l, const pb_glyphs_s& g) {
    // Odd uplinks 1, 3, 5 and 7 print above the border line, and even ones below it.
    std::string odd = g.bar + b(3) + g.bar + b(13) + R(at(l.uplink_in, 1)) + b(3) + L(at(l.uplink_out, 1));
    for (size_t i : {3, 5, 7}) odd += b(3) + R(at(l.uplink_in, i)) + b(3) + L(at(l.uplink_out, i));
    line(odd + b(14) + g.bar + b(3) + g.bar);

    std::string border = " --- " + d(11);
    // Nine bullets mark the uplink positions 0 to 8 along the bottom edge.
    for (int i = 0; i < 9; i++) border += g.bullet + d(12);
    line(border + " ---");

    std::string labels = b(14) + g.up + " 0 " + g.down;
    for (int i = 1; i <= 8; i++) labels += b(8) + g.up + " " + std::to_string(i) + " " + g.down;
    line(labels);

    std::string even = b(5) + R(at(l.uplink_in, 0)) + b(3) + L(at(l.uplink_out, 0));
    for (size_t i : {2, 4, 6}) even += b(3) + R(at(l.uplink_in, i)) + b(3) + L(at(l.uplink_out, i));
    // A ninth pair of zeros fills position 8; none of its values come from the lists.
    line(even + b(3) + R(0) + b(3) + L(0));
    line("");
}

// The statistics of a port's queues, each once: its text table's title, the
// options that show the table, and its JSON key, in the JSON's order, which
// is also the order of the tables.
struct pb_iq_metric_s {
    const char* title;
    const char* key;
    // get reads this statistic from a queue entry; shown decides from the options whether its text
    // table prints.
    uint64_t (*get)(const tm_iq_stats_s&);
    bool (*shown)(const card_pb_ctxt_s&);
    bool input_blank;  // a blank line after its place whenever the input tables are asked for
};

struct pb_oq_metric_s {
    const char* title;
    const char* key;
    uint64_t (*get)(const tm_oq_stats_s&);
    bool (*shown)(const card_pb_ctxt_s&);
    bool output_blank;  // a blank line after its place whenever the output tables are asked for
};

// The shared-pool tables depend only on the shared_pool option.
bool shared_pool_shown(const card_pb_ctxt_s& c) { return c.shared_pool; }

// Entries with input_blank set are the three input tables printed first. The other six are the
// shared-pool tables printed last, as print_card_pb_occupancy does.
const pb_iq_metric_s k_iq_metrics[] = {
    {"Input buffer occupancy:", "buffer_occupancy", [](const tm_iq_stats_s& e) -> uint64_t { return e.buffer_occupancy; },
     [](const card_pb_ctxt_s& c) -> bool { return c.input && c.occupancy; }, true},
    {"Input buffer peak occupancy:", "buffer_peak_occupancy",
     [](const tm_iq_stats_s& e) -> uint64_t { return e.buffer_peak_occupancy; },
     [](const card_pb_ctxt_s& c) -> bool { return c.input && c.peak; }, true},
    {"Input queue port monitor:", "port_monitor", [](const tm_iq_stats_s& e) -> uint64_t { return e.port_monitor; },
     [](const card_pb_ctxt_s& c) -> bool { return c.input && c.port_monitor; }, true},
    {"Per queue shared occupancy:", "per_queue_shared_occupancy",
     [](const tm_iq_stats_s& e) -> uint64_t { return e.per_queue_shared_occupancy; }, shared_pool_shown, false},
    {"Accounting group occupancy:", "accounting_group_occupancy",
     [](const tm_iq_stats_s& e) -> uint64_t { return e.accounting_group_occupancy; }, shared_pool_shown, false},
    {"Shared pool occupancy:", "shared_pool_occupancy",
     [](const tm_iq_stats_s& e) -> uint64_t { return e.shared_pool_occupancy; }, shared_pool_shown, false},
    {"Peak per queue shared occupancy:\n", "peak_per_queue_shared_occupancy",
     [](const tm_iq_stats_s& e) -> uint64_t { return e.peak_per_queue_shared_occupancy; }, shared_pool_shown, false},
    {"Peak accounting group occupancy:", "peak_accounting_group_occupancy",
     [](const tm_iq_stats_s& e) -> uint64_t { return e.peak_accounting_group_occupancy; }, shared_pool_shown, false},
    {"Peak shared pool occupancy:", "peak_shared_pool_occupancy",
     [](const tm_iq_stats_s& e) -> uint64_t { return e.peak_shared_pool_occupancy; }, shared_pool_shown, false},
};

// Output tables print in this order, between the input and shared-pool tables.
const pb_oq_metric_s k_oq_metrics[] = {
    {"Output queue depth:", "depth", [](const tm_oq_stats_s& e) -> uint64_t { return e.depth; },
     [](const card_pb_ctxt_s& c) -> bool { return c.output && c.occupancy; }, true},
    {"Output queue port monitor:", "port_monitor", [](const tm_oq_stats_s& e) -> uint64_t { return e.port_monitor; },
     [](const card_pb_ctxt_s& c) -> bool { return c.output && c.port_monitor; }, false},
    {"Output queue peak occupancy:", "peak_occupancy", [](const tm_oq_stats_s& e) -> uint64_t { return e.peak_occupancy; },
     [](const card_pb_ctxt_s& c) -> bool { return c.output && c.peak; }, true},
};

// One statistic of every port's valid queues: a row per port, 16 queues to a
// line.
template <class Q, class Get>
void queue_table(const card_pb_ctxt_s& c, const char* title, const Q (tm_queue_stats_s::*queues)[OSTREL_TM_NUM_QUEUES],
                 Get get) {
    // queues selects either the input or the output queue array of each port. One row is printed
    // per port in the order the card reported them.
    fputs(title, stdout);
    fputc('\n', stdout);
    print_pb_queue_header();
    for (uint32_t i = 0; i < c.stats.count; i++) {
        const asic_pb_port_stats_s& p = c.stats.ports[i];
        printf("%-8s|", pb_port_name(p.port_type, p.tm_port).c_str());
        for (uint32_t q = 0; q < OSTREL_TM_NUM_QUEUES; q++) {
            const Q& e = (p.queues.*queues)[q];
            // An invalid queue prints nothing, taking no column on the row.
            if (!e.valid) continue;
            printf("%-16lu", static_cast<unsigned long>(get(e)));
            // A break after queues 15 and 31 matches the two header lines. The continuation line
            // starts with an empty 8-wide label and a bar.
            if (q == 15 || q == 31) printf("\n%-8s|", "");
        }
        fputc('\n', stdout);
    }
}

// Every count in the PF lists and queue lists passes through u as a number value marked quoted().
out_val_s u(uint64_t v) { return out_val_s::num(v).quoted(); }

// The FIFO counters of a PF queue, each once: JSON key and getter, in the
// JSON's order; the text tables name their columns by these keys.
struct pb_pf_field_s {
    const char* key;
    uint64_t (*get)(const sdk::qos::pf_stats_s&, uint32_t q);
};

// The first five fields read ingress counters and the last three read egress counters.
const pb_pf_field_s k_pf_fields[] = {
    {"ingress_buffer_count", [](const sdk::qos::pf_stats_s& s, uint32_t q) { return s.ingress[q].pkt_count; }},
    {"ingress_buffer_drop", [](const sdk::qos::pf_stats_s& s, uint32_t q) { return s.ingress[q].pkt_drop; }},
    {"ingress_buffer_byte_count", [](const sdk::qos::pf_stats_s& s, uint32_t q) { return s.ingress[q].byte_count; }},
    {"ingress_buffer_byte_drop", [](const sdk::qos::pf_stats_s& s, uint32_t q) { return s.ingress[q].byte_drop; }},
    {"ingress_buffer_queue_size", [](const sdk::qos::pf_stats_s& s, uint32_t q) { return s.ingress[q].queue_size; }},
    {"egress_buffer_count", [](const sdk::qos::pf_stats_s& s, uint32_t q) { return s.egress[q].pkt_count; }},
    {"egress_buffer_byte_count", [](const sdk::qos::pf_stats_s& s, uint32_t q) { return s.egress[q].byte_count; }},
    {"egress_buffer_queue_size", [](const sdk::qos::pf_stats_s& s, uint32_t q) { return s.egress[q].queue_size; }},
};

// The three filters pick queues for the combined table, the ingress table and the egress table.
bool pf_any_valid(const sdk::qos::pf_stats_s& s, uint32_t q) { return s.ingress[q].valid || s.egress[q].valid; }
bool pf_ingress_valid(const sdk::qos::pf_stats_s& s, uint32_t q) { return s.ingress[q].valid != 0; }
bool pf_egress_valid(const sdk::qos::pf_stats_s& s, uint32_t q) { return s.egress[q].valid != 0; }

// A port's PF queues that valid() accepts, as the list "pf_statistics" in
// JSON and rows of table in text (the port's label on its queue 0 row).
void pf_queues(out_fields_s& out, table_s* table, const asic_pb_port_stats_s& p,
               bool (*valid)(const sdk::qos::pf_stats_s&, uint32_t)) {
    // table is given for text and is null for JSON, as card_json passes.
    const out_list_s list = out_list(out, {.key = "pf_statistics", .table = table});
    for (uint32_t q = 0; q < sdk::qos::PF_STATS_MAX_QUEUES; q++) {
        if (!valid(p.pf, q)) continue;
        out_item(out, list, [&] {
            // The port's label is a table column only, written on the queue 0 row and blank on the
            // others.
            out_field(out, "Port", nullptr, q == 0 ? pb_port_name(p.port_type, p.tm_port) : std::string());
            out_field(out, "queue_id", "queue_id", u(q));
            for (const pb_pf_field_s& f : k_pf_fields) out_field(out, f.key, f.key, u(f.get(p.pf, q)));
        });
    }
}

// The PF FIFO tables, over the uplink ports.
void pf_fifo_tables(const card_pb_ctxt_s& c) {
    // Each table gets its header and the uplink ports' rows, then a blank line.
    auto tables = [&](table_s t, bool (*valid)(const sdk::qos::pf_stats_s&, uint32_t)) {
        out_fields_s out;
        table_header(t);
        for (uint32_t i = 0; i < c.stats.count; i++) {
            const asic_pb_port_stats_s& p = c.stats.ports[i];
            if (p.port_type == TM_PORT_TYPE_UPLINK) pf_queues(out, &t, p, valid);
        }
        fputc('\n', stdout);
    };
    // With neither ingress nor egress asked for, one combined table shows any queue valid on
    // either side.
    if (!c.ingress && !c.egress) {
        tables({.legend = "Packet FIFO statistics:\n\n",
                .frame = 100,
                .cols = {{"Port", -10}, {"Queue", -15, -15, "queue_id"},
                         {"IBufCount", -15, -15, "ingress_buffer_count"}, {"IBufDrop", -15, -15, "ingress_buffer_drop"},
                         {"IBufQSize", -15, -15, "ingress_buffer_queue_size"},
                         {"EBufCount", -15, -15, "egress_buffer_count"},
                         {"EBufQSize", -15, -15, "egress_buffer_queue_size"}}},
               pf_any_valid);
        return;
    }
    // ingress and egress may both be set, which prints both tables in this order.
    if (c.ingress) {
        tables({.legend = "Packet ingress FIFO statistics:\n",
                .frame = 110,
                .cols = {{"Port", -10}, {"Queue", -10, -10, "queue_id"},
                         {"IBufPktCount", -18, -18, "ingress_buffer_count"},
                         {"IBufByteCount", -18, -18, "ingress_buffer_byte_count"},
                         {"IBufPktDrop", -18, -18, "ingress_buffer_drop"},
                         {"IBufByteDrop", -18, -18, "ingress_buffer_byte_drop"},
                         {"IBufQSize", -15, -15, "ingress_buffer_queue_size"}}},
               pf_ingress_valid);
    }
    if (c.egress) {
        tables({.legend = "Packet egress FIFO statistics:\n",
                .frame = 75,
                .cols = {{"Port", -10}, {"Queue", -10, -10, "queue_id"},
                         {"EBufPktCount", -18, -18, "egress_buffer_count"},
                         {"EBufByteCount", -18, -18, "egress_buffer_byte_count"},
                         {"EBufQSize", -15, -15, "egress_buffer_queue_size"}}},
               pf_egress_valid);
    }
}

// A port's valid queues as the list key, each with its queue_id and every
// statistic of metrics.
template <class Q, size_t N, class M>
void queue_list(out_fields_s& out, const char* key, const Q (&queues)[N], const M& metrics) {
    // Each valid queue becomes one item with its queue_id and one key per metric. Invalid queues
    // are left out of the list.
    const out_list_s list = out_list(out, {.key = key});
    for (uint32_t q = 0; q < N; q++) {
        if (!queues[q].valid) continue;
        out_item(out, list, [&] {
            out_field(out, nullptr, "queue_id", u(q));
            for (const auto& m : metrics) out_field(out, nullptr, m.key, u(m.get(queues[q])));
        });
    }
}

void card_json(out_fields_s& out, const card_pb_ctxt_s& c, bool eop) {
    out_field(out, nullptr, "id", c.card.uuid);
    const out_list_s ports = out_list(out, {.key = "packet_buffer_statistics"});
    for (uint32_t i = 0; i < c.stats.count; i++) {
        const asic_pb_port_stats_s& p = c.stats.ports[i];
        out_item(out, ports, [&] {
            out_field(out, nullptr, "port", pb_port_name(p.port_type, p.tm_port));
            // eop picks the same counter set as the text diagram does.
            out_field(out, nullptr, "packets_in", u(eop ? p.debug.eop_in : p.debug.sop_in));
            out_field(out, nullptr, "packets_out", u(eop ? p.debug.eop_out : p.debug.sop_out));
            queue_list(out, "input_queue_statistics", p.queues.iq, k_iq_metrics);
            queue_list(out, "output_queue_statistics", p.queues.oq, k_oq_metrics);
            // Only uplink ports carry the pf_statistics list, holding queues valid on either side.
            if (p.port_type == TM_PORT_TYPE_UPLINK) pf_queues(out, nullptr, p, pf_any_valid);
        });
    }
}

}  // namespace

// The port number is shifted per type. For example, a P4IG port at tm_port 11 becomes "P4IG0" and
// an uplink at tm_port 3 becomes "UPLINK3". A type outside the four prints the bare number.
std::string pb_port_name(uint32_t port_type, uint32_t tm_port) {
    switch (port_type) {
        case TM_PORT_TYPE_UPLINK: return "UPLINK" + std::to_string(tm_port);
        case TM_PORT_TYPE_P4IG: return "P4IG" + std::to_string(tm_port - 11);
        case TM_PORT_TYPE_P4EG: return "P4EG" + std::to_string(tm_port - 12);
        case TM_PORT_TYPE_DMA: return "DMA" + std::to_string(tm_port - 9);
        default: return std::to_string(tm_port);
    }
}

std::string centre_pad_10(const std::string& text) {
    // Text of 10 or more characters comes back unpadded. Otherwise the odd spare space goes right,
    // so "12345" gets 2 spaces before it and 3 after.
    const size_t spare = text.size() < 10 ? 10 - text.size() : 0;
    return b(static_cast<int>(spare / 2)) + text + b(static_cast<int>(spare - spare / 2));
}

// One P4IG and P4EG pair, with the "Packet Buffer" label in the middle of the box.
void print_pb_diagram_one_pair(const pb_diagram_lists_s& l) {
    const pb_glyphs_s g;
    diagram_top(l, g);
    line(box_line(g, "   ", b(128), "   "));
    line(p4_out_line(l, g, 0, " P ", " P "));
    line(box_line(g, " 4 ", b(128), " 4 "));
    line(box_line(g, " I ", b(58) + "Packet Buffer" + b(57), " E "));
    line(box_line(g, " G ", b(128), " G "));
    line(p4_in_line(l, g, 0, "   ", "   "));
    line(box_line(g, "   ", b(128), "   "));
    diagram_bottom(l, g);
}

void print_pb_diagram_two_pairs(const pb_diagram_lists_s& l) {
    const pb_glyphs_s g;
    diagram_top(l, g);
    // Each pair takes five rows labelled P 4 I G and its number, and the "Packet Buffer" label
    // follows the first pair.
    for (size_t i = 0; i < 2; i++) {
        const char* n = i == 0 ? " 0 " : " 1 ";
        line(box_line(g, " P ", b(128), " P "));
        line(p4_out_line(l, g, i, " 4 ", " 4 "));
        line(p4_in_line(l, g, i, " I ", " E "));
        line(box_line(g, " G ", b(128), " G "));
        line(box_line(g, n, b(128), n));
        if (i == 0) line(box_line(g, "   ", b(58) + "Packet Buffer" + b(57), "   "));
    }
    line(box_line(g, "   ", b(128), "   "));
    diagram_bottom(l, g);
}

void print_pb_queue_header() {
    // Two header lines list queues 0-15 and 16-31, 16 columns each, matching the line breaks in
    // queue_table.
    print_separator(262, stdout);
    printf("%-9s", "        |");
    for (int q = 0; q < 16; q++) printf("%-16d", q);
    printf("\n%-9s", "        |");
    for (int q = 16; q < 32; q++) printf("%-16d", q);
    fputc('\n', stdout);
    print_separator(262, stdout);
}

// The input tables, the output tables, then the shared-pool tables.
void print_card_pb_occupancy(const card_pb_ctxt_s& c) {
    for (const pb_iq_metric_s& m : k_iq_metrics) {
        // The first pass prints only the input tables. A blank line follows each one whenever
        // input is asked for, even when that table itself is not shown.
        if (!m.input_blank) continue;
        if (m.shown(c)) queue_table(c, m.title, &tm_queue_stats_s::iq, m.get);
        if (c.input) fputc('\n', stdout);
    }
    for (const pb_oq_metric_s& m : k_oq_metrics) {
        // The blank lines after the output tables follow each entry's output_blank flag, not
        // whether the table was shown.
        if (m.shown(c)) queue_table(c, m.title, &tm_queue_stats_s::oq, m.get);
        if (m.output_blank && c.output) fputc('\n', stdout);
    }
    // The last pass prints the shared-pool tables, each followed by a blank line.
    for (const pb_iq_metric_s& m : k_iq_metrics) {
        if (m.input_blank || !m.shown(c)) continue;
        queue_table(c, m.title, &tm_queue_stats_s::iq, m.get);
        fputc('\n', stdout);
    }
}

void print_card_pb_stats(out_fields_s& out, const card_pb_ctxt_s& c) {
    uint32_t dma = 0, p4ig = 0;
    // Counts the DMA and P4IG ports to choose the counters and the diagram.
    for (uint32_t i = 0; i < c.stats.count; i++) {
        dma += c.stats.ports[i].port_type == TM_PORT_TYPE_DMA;
        p4ig += c.stats.ports[i].port_type == TM_PORT_TYPE_P4IG;
    }
    // More than one DMA or P4IG port selects the eop counters; otherwise the sop counters are
    // used. For example, 2 DMA ports and 1 P4IG port give eop.
    const bool eop = dma > 1 || p4ig > 1;
    // The JSON object is made by the card's worker, beside the others: the
    // locale (process-wide) is the text's concern only.
    if (!out_is_text(out)) return card_json(out, c, eop);
    // An empty locale name takes the locale from the user's environment, so the glyphs built later
    // convert in it.
    setlocale(LC_ALL, "");

    auto header = [&] { printf("NIC  : %s (%s)\n\n", c.card.uuid.c_str(), c.card.bdf.c_str()); };
    // With no table option, the diagram of per-port counts is printed instead of tables.
    if (!(c.peak || c.input || c.output || c.pf_statistics || c.occupancy || c.shared_pool || c.port_monitor)) {
        pb_diagram_lists_s l;
        for (uint32_t i = 0; i < c.stats.count; i++) {
            const asic_pb_port_stats_s& p = c.stats.ports[i];
            const uint32_t in = eop ? p.debug.eop_in : p.debug.sop_in;
            const uint32_t out = eop ? p.debug.eop_out : p.debug.sop_out;
            switch (p.port_type) {
                case TM_PORT_TYPE_UPLINK: l.uplink_in.push_back(in), l.uplink_out.push_back(out); break;
                case TM_PORT_TYPE_DMA: l.dma_in.push_back(in), l.dma_out.push_back(out); break;
                case TM_PORT_TYPE_P4IG: l.p4ig_in.push_back(in), l.p4ig_out.push_back(out); break;
                case TM_PORT_TYPE_P4EG: l.p4eg_in.push_back(in), l.p4eg_out.push_back(out); break;
                default: break;
            }
        }
        // Two P4 pairs need more than one P4IG port and more than one DMA port, and one pair needs
        // more than one DMA port. Otherwise nothing is printed, not even the header.
        if (p4ig > 1 && dma > 1) {
            header();
            print_pb_diagram_two_pairs(l);
        } else if (dma > 1) {
            header();
            print_pb_diagram_one_pair(l);
        }
        return;
    }
    // With any table option set, the header is followed by the occupancy tables, then the FIFO
    // tables when pf_statistics is set.
    header();
    print_card_pb_occupancy(c);
    if (c.pf_statistics) pf_fifo_tables(c);
}
