#include "commands/qos/pb_report.h"

#include <climits>
#include <clocale>
#include <cstdio>
#include <cwchar>
#include <functional>

#include "app/runtime.h"

namespace {

// A character of the diagram through "%lc", as the user's locale encodes it.
// Where the locale's character set lacks it (the C locale has no arrows),
// the conversion fails and printf would stop mid-line: an ASCII stand-in
// keeps every line whole.
std::string glyph(wchar_t c, char ascii) {
    char b[MB_LEN_MAX + 1];
    const int n = snprintf(b, sizeof(b), "%lc", static_cast<wint_t>(c));
    return n > 0 ? std::string(b, static_cast<size_t>(n)) : std::string(1, ascii);
}

struct pb_glyphs_s {
    std::string bar = glyph(L'\u007c', '|');
    std::string left = glyph(L'\u2190', '<');
    std::string up = glyph(L'\u2191', '^');
    std::string right = glyph(L'\u2192', '>');
    std::string down = glyph(L'\u2193', 'v');
    std::string bullet = glyph(L'\u25cf', 'o');
};

std::string b(int n) { return std::string(static_cast<size_t>(n), ' '); }
std::string d(int n) { return std::string(static_cast<size_t>(n), '-'); }
std::string num(const char* fmt, uint32_t v) {
    char s[16];
    snprintf(s, sizeof(s), fmt, v);
    return s;
}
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
    line(b(5) + g.bar + b(28) + "UXDMA0" + b(29) + g.bar + b(28) + "UXDMA1" + b(29) + g.bar);
    line(" --- " + d(128) + " ---");
    line(g.bar + b(3) + g.bar + b(19) + C(at(l.dma_in, 0)) + " " + g.down + b(2) + C(at(l.dma_out, 0)) + " " + g.up +
         b(38) + C(at(l.dma_in, 1)) + " " + g.down + b(2) + C(at(l.dma_out, 1)) + " " + g.up + b(19) + g.bar + b(3) +
         g.bar);
}

std::string box_line(const pb_glyphs_s& g, const char* left, const std::string& inside, const char* right) {
    return g.bar + left + g.bar + inside + g.bar + right + g.bar;
}

std::string p4_out_line(const pb_diagram_lists_s& l, const pb_glyphs_s& g, size_t i, const char* left,
                        const char* right) {
    return box_line(g, left, " " + g.left + " " + L(at(l.p4ig_out, i)) + b(102) + R(at(l.p4eg_out, i)) + " " + g.right + " ",
                    right);
}

std::string p4_in_line(const pb_diagram_lists_s& l, const pb_glyphs_s& g, size_t i, const char* left,
                       const char* right) {
    return box_line(g, left, " " + g.right + " " + L(at(l.p4ig_in, i)) + b(102) + R(at(l.p4eg_in, i)) + " " + g.left + " ",
                    right);
}

// The last five lines of both diagrams: the uplinks below the buffer.
void diagram_bottom(const pb_diagram_lists_s& l, const pb_glyphs_s& g) {
    std::string odd = g.bar + b(3) + g.bar + b(13) + R(at(l.uplink_in, 1)) + b(3) + L(at(l.uplink_out, 1));
    for (size_t i : {3, 5, 7}) odd += b(3) + R(at(l.uplink_in, i)) + b(3) + L(at(l.uplink_out, i));
    line(odd + b(14) + g.bar + b(3) + g.bar);

    std::string border = " --- " + d(11);
    for (int i = 0; i < 9; i++) border += g.bullet + d(12);
    line(border + " ---");

    std::string labels = b(14) + g.up + " 0 " + g.down;
    for (int i = 1; i <= 8; i++) labels += b(8) + g.up + " " + std::to_string(i) + " " + g.down;
    line(labels);

    std::string even = b(5) + R(at(l.uplink_in, 0)) + b(3) + L(at(l.uplink_out, 0));
    for (size_t i : {2, 4, 6}) even += b(3) + R(at(l.uplink_in, i)) + b(3) + L(at(l.uplink_out, i));
    line(even + b(3) + R(0) + b(3) + L(0));
    line("");
}

void queue_table(const card_pb_ctxt_s& c, const char* title, bool input,
                 const std::function<uint64_t(const asic_pb_port_stats_s&, uint32_t q)>& value, bool wide) {
    fputs(title, stdout);
    fputc('\n', stdout);
    print_pb_queue_header();
    for (uint32_t i = 0; i < c.stats.count; i++) {
        const asic_pb_port_stats_s& p = c.stats.ports[i];
        printf("%-8s|", pb_port_name(p.port_type, p.tm_port).c_str());
        for (uint32_t q = 0; q < OSTREL_TM_NUM_QUEUES; q++) {
            if (!(input ? p.queues.iq[q].valid : p.queues.oq[q].valid)) continue;
            if (wide) {
                printf("%-16lu", static_cast<unsigned long>(value(p, q)));
            } else {
                printf("%-16u", static_cast<uint32_t>(value(p, q)));
            }
            if (q == 15 || q == 31) printf("\n%-8s|", "");
        }
        fputc('\n', stdout);
    }
}

std::string u64(uint64_t v) { return std::to_string(v); }

// The PF FIFO tables, over the uplink ports; the port's label on its queue 0 row.
void pf_fifo_tables(const card_pb_ctxt_s& c) {
    auto each_row = [&](auto valid, auto row) {
        for (uint32_t i = 0; i < c.stats.count; i++) {
            const asic_pb_port_stats_s& p = c.stats.ports[i];
            if (p.port_type != TM_PORT_TYPE_UPLINK) continue;
            const std::string name = pb_port_name(p.port_type, p.tm_port);
            for (uint32_t q = 0; q < sdk::qos::PF_STATS_MAX_QUEUES; q++) {
                if (valid(p.pf, q)) row(q == 0 ? name : std::string(), p.pf, q);
            }
        }
    };
    if (!c.ingress && !c.egress) {
        table_s t{.legend = "Packet FIFO statistics:\n\n",
                  .frame = 100,
                  .cols = {{"Port", -10}, {"Queue", -15}, {"IBufCount", -15}, {"IBufDrop", -15}, {"IBufQSize", -15},
                           {"EBufCount", -15}, {"EBufQSize", -15}}};
        table_header(t);
        each_row([](const sdk::qos::pf_stats_s& s, uint32_t q) { return s.ingress[q].valid || s.egress[q].valid; },
                 [&](const std::string& name, const sdk::qos::pf_stats_s& s, uint32_t q) {
                     table_row(t, {name, u64(q), u64(s.ingress[q].pkt_count), u64(s.ingress[q].pkt_drop),
                                   u64(s.ingress[q].queue_size), u64(s.egress[q].pkt_count),
                                   u64(s.egress[q].queue_size)});
                 });
        fputc('\n', stdout);
        return;
    }
    if (c.ingress) {
        table_s t{.legend = "Packet ingress FIFO statistics:\n",
                  .frame = 110,
                  .cols = {{"Port", -10}, {"Queue", -10}, {"IBufPktCount", -18}, {"IBufByteCount", -18},
                           {"IBufPktDrop", -18}, {"IBufByteDrop", -18}, {"IBufQSize", -15}}};
        table_header(t);
        each_row([](const sdk::qos::pf_stats_s& s, uint32_t q) { return s.ingress[q].valid != 0; },
                 [&](const std::string& name, const sdk::qos::pf_stats_s& s, uint32_t q) {
                     const auto& e = s.ingress[q];
                     table_row(t, {name, u64(q), u64(e.pkt_count), u64(e.byte_count), u64(e.pkt_drop),
                                   u64(e.byte_drop), u64(e.queue_size)});
                 });
        fputc('\n', stdout);
    }
    if (c.egress) {
        table_s t{.legend = "Packet egress FIFO statistics:\n",
                  .frame = 75,
                  .cols = {{"Port", -10}, {"Queue", -10}, {"EBufPktCount", -18}, {"EBufByteCount", -18},
                           {"EBufQSize", -15}}};
        table_header(t);
        each_row([](const sdk::qos::pf_stats_s& s, uint32_t q) { return s.egress[q].valid != 0; },
                 [&](const std::string& name, const sdk::qos::pf_stats_s& s, uint32_t q) {
                     const auto& e = s.egress[q];
                     table_row(t, {name, u64(q), u64(e.pkt_count), u64(e.byte_count), u64(e.queue_size)});
                 });
        fputc('\n', stdout);
    }
}

// One object per queue that valid() accepts, under key; no such queue: the
// empty value (the view writes it as []).
void json_list(json_obj_s* o, const char* key, uint32_t queues, const std::function<bool(uint32_t)>& valid,
               const std::function<void(json_obj_s*, uint32_t)>& fill) {
    bool any = false;
    for (uint32_t q = 0; q < queues; q++) {
        if (!valid(q)) continue;
        any = true;
        fill(json_push_obj(o, key), q);
    }
    if (!any) json_put(o, key, "");
}

void card_json(const card_pb_ctxt_s& c, json_obj_s* card, bool eop) {
    json_put(card, "id", c.card.uuid);
    if (c.stats.count == 0) json_put(card, "packet_buffer_statistics", "");
    for (uint32_t i = 0; i < c.stats.count; i++) {
        const asic_pb_port_stats_s& p = c.stats.ports[i];
        json_obj_s* o = json_push_obj(card, "packet_buffer_statistics");
        json_put(o, "port", pb_port_name(p.port_type, p.tm_port));
        json_put(o, "packets_in", u64(eop ? p.debug.eop_in : p.debug.sop_in));
        json_put(o, "packets_out", u64(eop ? p.debug.eop_out : p.debug.sop_out));
        json_list(o, "input_queue_statistics", OSTREL_TM_NUM_QUEUES, [&](uint32_t q) { return p.queues.iq[q].valid != 0; },
                  [&](json_obj_s* j, uint32_t q) {
                      const tm_iq_stats_s& e = p.queues.iq[q];
                      json_put(j, "queue_id", u64(q));
                      json_put(j, "buffer_occupancy", u64(e.buffer_occupancy));
                      json_put(j, "buffer_peak_occupancy", u64(e.buffer_peak_occupancy));
                      json_put(j, "port_monitor", u64(e.port_monitor));
                      json_put(j, "per_queue_shared_occupancy", u64(e.per_queue_shared_occupancy));
                      json_put(j, "accounting_group_occupancy", u64(e.accounting_group_occupancy));
                      json_put(j, "shared_pool_occupancy", u64(e.shared_pool_occupancy));
                      json_put(j, "peak_per_queue_shared_occupancy", u64(e.peak_per_queue_shared_occupancy));
                      json_put(j, "peak_accounting_group_occupancy", u64(e.peak_accounting_group_occupancy));
                      json_put(j, "peak_shared_pool_occupancy", u64(e.peak_shared_pool_occupancy));
                  });
        json_list(o, "output_queue_statistics", OSTREL_TM_NUM_QUEUES, [&](uint32_t q) { return p.queues.oq[q].valid != 0; },
                  [&](json_obj_s* j, uint32_t q) {
                      const tm_oq_stats_s& e = p.queues.oq[q];
                      json_put(j, "queue_id", u64(q));
                      json_put(j, "depth", u64(e.depth));
                      json_put(j, "port_monitor", u64(e.port_monitor));
                      json_put(j, "peak_occupancy", u64(e.peak_occupancy));
                  });
        if (p.port_type != TM_PORT_TYPE_UPLINK) continue;
        json_list(
            o, "pf_statistics", sdk::qos::PF_STATS_MAX_QUEUES,
            [&](uint32_t q) { return p.pf.ingress[q].valid || p.pf.egress[q].valid; },
            [&](json_obj_s* j, uint32_t q) {
                const auto& in = p.pf.ingress[q];
                const auto& out = p.pf.egress[q];
                json_put(j, "queue_id", u64(q));
                json_put(j, "ingress_buffer_count", u64(in.pkt_count));
                json_put(j, "ingress_buffer_drop", u64(in.pkt_drop));
                json_put(j, "ingress_buffer_byte_count", u64(in.byte_count));
                json_put(j, "ingress_buffer_byte_drop", u64(in.byte_drop));
                json_put(j, "ingress_buffer_queue_size", u64(in.queue_size));
                json_put(j, "egress_buffer_count", u64(out.pkt_count));
                json_put(j, "egress_buffer_byte_count", u64(out.byte_count));
                json_put(j, "egress_buffer_queue_size", u64(out.queue_size));
            });
    }
}

}  // namespace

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
    const size_t spare = text.size() < 10 ? 10 - text.size() : 0;
    return b(static_cast<int>(spare / 2)) + text + b(static_cast<int>(spare - spare / 2));
}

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
    print_separator(262, stdout);
    printf("%-9s", "        |");
    for (int q = 0; q < 16; q++) printf("%-16d", q);
    printf("\n%-9s", "        |");
    for (int q = 16; q < 32; q++) printf("%-16d", q);
    fputc('\n', stdout);
    print_separator(262, stdout);
}

void print_card_pb_occupancy(const card_pb_ctxt_s& c) {
    using P = const asic_pb_port_stats_s&;
    if (c.input && c.occupancy) {
        queue_table(c, "Input buffer occupancy:", true, [](P p, uint32_t q) { return p.queues.iq[q].buffer_occupancy; },
                    false);
    }
    if (c.input) fputc('\n', stdout);
    if (c.input && c.peak) {
        queue_table(c, "Input buffer peak occupancy:", true,
                    [](P p, uint32_t q) { return p.queues.iq[q].buffer_peak_occupancy; }, false);
    }
    if (c.input) fputc('\n', stdout);
    if (c.input && c.port_monitor) {
        queue_table(c, "Input queue port monitor:", true, [](P p, uint32_t q) { return p.queues.iq[q].port_monitor; },
                    true);
    }
    if (c.input) fputc('\n', stdout);
    if (c.output && c.occupancy) {
        queue_table(c, "Output queue depth:", false, [](P p, uint32_t q) { return p.queues.oq[q].depth; }, false);
    }
    if (c.output) fputc('\n', stdout);
    if (c.output && c.port_monitor) {
        queue_table(c, "Output queue port monitor:", false, [](P p, uint32_t q) { return p.queues.oq[q].port_monitor; },
                    true);
    }
    if (c.output && c.peak) {
        queue_table(c, "Output queue peak occupancy:", false,
                    [](P p, uint32_t q) { return p.queues.oq[q].peak_occupancy; }, false);
    }
    if (c.output) fputc('\n', stdout);
    if (!c.shared_pool) return;
    const std::pair<const char*, uint32_t tm_iq_stats_s::*> shared[] = {
        {"Per queue shared occupancy:", &tm_iq_stats_s::per_queue_shared_occupancy},
        {"Accounting group occupancy:", &tm_iq_stats_s::accounting_group_occupancy},
        {"Shared pool occupancy:", &tm_iq_stats_s::shared_pool_occupancy},
        {"Peak per queue shared occupancy:\n", &tm_iq_stats_s::peak_per_queue_shared_occupancy},
        {"Peak accounting group occupancy:", &tm_iq_stats_s::peak_accounting_group_occupancy},
        {"Peak shared pool occupancy:", &tm_iq_stats_s::peak_shared_pool_occupancy},
    };
    for (const auto& [title, field] : shared) {
        queue_table(c, title, true, [field](P p, uint32_t q) { return p.queues.iq[q].*field; }, false);
        fputc('\n', stdout);
    }
}

void print_card_pb_stats(const card_pb_ctxt_s& c, json_obj_s* json) {
    setlocale(LC_ALL, "");
    uint32_t dma = 0, p4ig = 0;
    for (uint32_t i = 0; i < c.stats.count; i++) {
        dma += c.stats.ports[i].port_type == TM_PORT_TYPE_DMA;
        p4ig += c.stats.ports[i].port_type == TM_PORT_TYPE_P4IG;
    }
    const bool eop = dma > 1 || p4ig > 1;
    if (json) return card_json(c, json, eop);

    auto header = [&] { printf("NIC  : %s (%s)\n\n", c.card.uuid.c_str(), c.card.bdf.c_str()); };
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
        if (p4ig > 1 && dma > 1) {
            header();
            print_pb_diagram_two_pairs(l);
        } else if (dma > 1) {
            header();
            print_pb_diagram_one_pair(l);
        }
        return;
    }
    header();
    print_card_pb_occupancy(c);
    if (c.pf_statistics) pf_fifo_tables(c);
}
