/*
 * Scans each card for pipeline anomalies. A worker walks the five sections through k_sections in
 * enum order. Each section's get function fills its own part of the scan context and appends its
 * failure texts to error, and its fields function later prints what was found. The packet-buffer
 * and interrupt queries run in children that pipeline_anomalies_start forks before the workers, so
 * their get functions only collect the results. Run's report prints each card's errors to stderr,
 * then each card's text row, or one JSON document after all errors.
 */
#include "commands/pipeline/show_internal_anomalies.h"

#include <cinttypes>
#include <cstdio>
#include <tuple>

#include "app/runtime/card_flags.h"
#include "app/runtime/card_run.h"
#include "base/card_prefix.h"
#include "commands/port/port_stats.h"
#include "commands/rdma/rdma_lif_worker.h"
#include "commands/rdma/show_lif_stats.h"

using Cobalt::detail::Command;

void ShowPipelineInternalAnomaliesCommand::RegisterFlags() {
    register_card_flags(this, {.kind = CARD_FLAGS_OWN, .json = "Show pipeline anomalies in json format"});
    Command::AddFlag(this, &interrupts, "interrupts", {.usage = "Scan and display interrupt anomalies, if any"});
    Command::AddFlag(this, &port, "port", {.usage = "Scan and display port anomalies, if any"});
    Command::AddFlag(this, &packet_buffer, "packet-buffer",
                     {.usage = "Scan and display packet-buffer anomalies, if any"});
    Command::AddFlag(this, &lif, "lif", {.usage = "Scan and display lif anomalies, if any"});
    Command::AddFlag(this, &rdma, "rdma", {.usage = "Scan and display RDMA anomalies, if any"});
}

void rdma_state_analyze_cb(pipeline_anomalies_ctxt_s& ctxt) {
    // When rdma_lif_worker_ready returns false the analysis is not run, and status and error stay
    // as the helper left them.
    if (!rdma_lif_worker_ready(ctxt, ctxt.lif_uuid, ctxt.lif_id, &ctxt.req.lifs, "RDMA state analysis failure")) {
        return;
    }
    ctxt.status = card_rdma_state_analyze(ctxt.card, ctxt.req, &ctxt.rsp);
    // rsp keeps the findings either way. Its analysis text becomes the context's error only on
    // failure.
    if (ctxt.status != 0) ctxt.error = ctxt.rsp.error;
}

namespace {

// Labels in 28 columns, values in 14, as every anomaly block lays them out.
constexpr const char* k_anomaly_fmt = "%-28s%s\n";

// A block's value: left-aligned in its 14 columns.
std::string anomaly_value(uint64_t v) {
    // "%-14" pads to at least 14 columns, and a uint64_t has at most 20 digits, so 32 bytes never
    // truncates.
    char text[32];
    snprintf(text, sizeof(text), "%-14" PRIu64, v);
    return text;
}

std::string card_heading(const char* what, const card_s& card) {
    return std::string(what) + card.uuid + " (" + card.bdf + ")";
}

struct lif_counter_s {
    uint32_t index;
    const char* label;
    const char* key;
};

// The drop and DMA-error counters of a LIF's statistics, receive then
// transmit.
constexpr lif_counter_s k_lif_anomalies[] = {
    {8, "Rx unicast drop bytes", "rx_unicast_drop_bytes"},
    {9, "Rx unicast drop packets", "rx_unicast_drop_packets"},
    {10, "Rx multicast drop bytes", "rx_multicast_drop_bytes"},
    {11, "Rx multicast drop packets", "rx_multicast_drop_packets"},
    {12, "Rx broadcast drop bytes", "rx_broadcast_drop_bytes"},
    {13, "Rx broadcast drop packets", "rx_broadcast_drop_packets"},
    {14, "Rx DMA errors", "rx_dma_error"},
    {24, "Tx unicast drop bytes", "tx_unicast_drop_bytes"},
    {25, "Tx unicast drop packets", "tx_unicast_drop_packets"},
    {26, "Tx multicast drop bytes", "tx_multicast_drop_bytes"},
    {27, "Tx multicast drop packets", "tx_multicast_drop_packets"},
    {28, "Tx broadcast drop bytes", "tx_broadcast_drop_bytes"},
    {29, "Tx broadcast drop packets", "tx_broadcast_drop_packets"},
    {30, "Tx DMA errors", "tx_dma_error"},
};
// This keeps the table's highest index, 30, below LIF_COUNTERS, since lif_fields reads
// rec.counters at each index.
static_assert(30 < LIF_COUNTERS);

std::string lower(const char* name) {
    std::string s = name;
    // The cast to unsigned char keeps a negative char out of tolower, whose behaviour on it is
    // undefined.
    for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
}

// A JSON value of the sections: decimal text.
out_val_s num(uint64_t v) { return out_val_s::num(v).quoted(); }

// The block of counters, the ones not 0 in text (a heading first when there
// is any), all in JSON.
template <class Counters>
void counter_block(out_fields_s& out, const std::string& heading, const Counters& counters) {
    // JSON writes every counter, zero or not, under its key. Text shows only the nonzero ones.
    if (!out_is_text(out)) {
        for (const auto& [label, key, value] : counters) out_field(out, nullptr, key, num(value));
        return;
    }
    bool any = false;
    // The value is the third element of each tuple. If all values are 0, not even the heading is
    // printed.
    for (const auto& c : counters) any = any || std::get<2>(c) != 0;
    if (!any) return;
    fputs(heading.c_str(), stdout);
    out_section(out, {.fmt = k_anomaly_fmt}, [&] {
        for (const auto& [label, key, value] : counters) {
            // Labels fill 28 columns by k_anomaly_fmt, and each value is already padded to 14.
            if (value != 0) out_field(out, label, nullptr, anomaly_value(value));
        }
    });
    fputs("\n", stdout);
}

// The interrupt section: the child's result, collected here.
int32_t pipeline_intr_anomalies_get(pipeline_anomalies_scan_ctxt_s& ctxt) {
    card_interrupts_ctxt_s& intr = ctxt.intr;
    // This collects the child forked for this card in pipeline_anomalies_start, then take puts its
    // result into intr.
    card_fork_result_s r = card_fork_collect(ctxt.intr_child, k_card_interrupts_fork.query(intr),
                                             k_card_interrupts_fork.opts);
    k_card_interrupts_fork.take(intr, r);
    ctxt.status = intr.status;
    // The API's reason when the child gave one.
    if (intr.status != 0) ctxt.error += intr.api_error.empty() ? intr.error : intr.api_error;
    return ctxt.status;
}

void intr_fields(out_fields_s& out, const pipeline_anomalies_scan_ctxt_s& ctxt) {
    const out_list_s list = out_list(out, {.key = "interrupts_anomalies"});
    if (out_is_text(out)) {
        // A card with no interrupt anomalies prints nothing in text, not even its heading.
        if (ctxt.intr.intrs.empty()) return;
        printf("%s\nInterrupts\n", card_heading("NIC : ", ctxt.card).c_str());
        for (const card_intr_view_s& v : ctxt.intr.intrs) fputs(card_intr_rows(v).c_str(), stdout);
        fputs("\n", stdout);
        return;
    }
    for (const card_intr_view_s& v : ctxt.intr.intrs) out_item(out, list, [&] { card_intr_fields(out, v); });
}

int32_t pipeline_lif_anomalies_get(pipeline_anomalies_scan_ctxt_s& ctxt) {
    ctxt.status = 0;
    show_lif_stats_ctxt_s& lifs = ctxt.lifs;
    // The LIF statistics worker is handed this card, and its records stay in ctxt.lifs for
    // lif_fields.
    lifs.card = ctxt.card;
    show_lif_stats_cb(lifs);
    if (lifs.status != 0) {
        ctxt.status = lifs.status;
        ctxt.error += lifs.error;
        return ctxt.status;
    }
    // A successful reply with no LIFs still fails the section.
    if (lifs.lif_stats.empty()) {
        ctxt.status = -1;
        ctxt.error += nic_msg_format(ctxt.card, "ERROR - Lif statistics empty\n");
        return ctxt.status;
    }
    // Per-LIF failures are reported in error but leave status 0. The section succeeds and the
    // other LIFs are still shown.
    for (const jvx_lif_stats_s& rec : lifs.lif_stats) {
        if (rec.status == 0) continue;
        ctxt.error += card_heading("NIC/Lif : ", ctxt.card) + "/" + rec.lif_uuid + "\n" +
                      "ERROR - Lif statistics get failure, err " + std::to_string(rec.status) + "\n";
    }
    return ctxt.status;
}

void lif_fields(out_fields_s& out, const pipeline_anomalies_scan_ctxt_s& ctxt) {
    const out_list_s list = out_list(out, {.key = "lif_anomalies"});
    for (const jvx_lif_stats_s& rec : ctxt.lifs.lif_stats) {
        // Failed LIFs are skipped here; their lines are already in the card's error.
        if (rec.status != 0) continue;
        std::vector<std::tuple<const char*, const char*, uint64_t>> counters;
        for (const lif_counter_s& c : k_lif_anomalies) counters.emplace_back(c.label, c.key, rec.counters[c.index]);
        const std::string heading = card_heading("NIC/Lif : ", ctxt.card) + "/" + rec.lif_uuid + "\n";
        // In text, each LIF gives a heading and its nonzero counters. In JSON, each LIF is an item
        // holding lif.spec.id and an anomalies section with every counter.
        if (out_is_text(out)) {
            counter_block(out, heading, counters);
            continue;
        }
        out_item(out, list, [&] {
            out_section(out, {.key = "lif"}, [&] {
                out_section(out, {.key = "spec"}, [&] { out_field(out, nullptr, "id", rec.lif_uuid); });
            });
            // Here out is JSON, so counter_block takes its JSON branch and the heading is unused.
            out_section(out, {.key = "anomalies"}, [&] { counter_block(out, heading, counters); });
        });
    }
}

int32_t pipeline_rdma_anomalies_get(pipeline_anomalies_scan_ctxt_s& ctxt) {
    pipeline_anomalies_ctxt_s& rdma = ctxt.rdma;
    rdma.card = ctxt.card;
    // The scan never sets lif_uuid or lif_id, so they keep their defaults, which mean any LIF.
    rdma_state_analyze_cb(rdma);
    ctxt.status = rdma.status;
    ctxt.error += rdma.error;
    return ctxt.status;
}

int32_t pipeline_port_anomalies_get(pipeline_anomalies_scan_ctxt_s& ctxt) {
    ctxt.status = 0;
    port_stats_get_ctxt_s& stats = ctxt.ports;
    stats.card = ctxt.card;
    port_statistics_get_cb(stats);
    if (stats.status != 0) {
        ctxt.status = stats.status;
        // The section's own message is appended in place of the statistics worker's error text.
        ctxt.error += nic_msg_format(ctxt.card, "ERROR - Failed to get port statistics\n");
        return ctxt.status;
    }
    if (stats.stats.empty()) {
        ctxt.status = -1;
        ctxt.error += nic_msg_format(ctxt.card, "ERROR - Port statistics empty\n");
        return ctxt.status;
    }
    for (const port_stats_s& rec : stats.stats) {
        if (rec.status == 0) continue;
        // As with LIFs, a port's failure adds its line but leaves the section's status 0.
        ctxt.error += card_heading("NIC/Port : ", ctxt.card) + "/" + port_uuid_text(stats, rec.ifindex) + " (" +
                      port_ifindex_to_name(rec.ifindex) + ")\n" + "ERROR - Port statistics get failure, err " +
                      std::to_string(rec.status) + "\n";
    }
    return ctxt.status;
}

void port_fields(out_fields_s& out, const pipeline_anomalies_scan_ctxt_s& ctxt) {
    const out_list_s list = out_list(out, {.key = "port_anomalies"});
    for (const port_stats_s& rec : ctxt.ports.stats) {
        if (rec.status != 0) continue;
        const std::string port_uuid = port_uuid_text(ctxt.ports, rec.ifindex);
        if (out_is_text(out)) {
            std::string lines;
            // The port's block is printed only when print_port_stats_anomalies reports something
            // and fills lines.
            if (print_port_stats_anomalies(rec, &lines)) {
                printf("%s/%s (%s)\n%s\n", card_heading("NIC/Port : ", ctxt.card).c_str(), port_uuid.c_str(),
                       port_ifindex_to_name(rec.ifindex).c_str(), lines.c_str());
            }
            continue;
        }
        out_item(out, list, [&] {
            out_section(out, {.key = "port"}, [&] {
                out_section(out, {.key = "spec"}, [&] { out_field(out, nullptr, "id", port_uuid); });
            });
            out_section(out, {.key = "anomalies"}, [&] {
                // The link-down count comes first. Then each anomaly index is keyed by the
                // lowercase of its stat's name.
                out_field(out, nullptr, "num_link_down_events", num(rec.link_down_count));
                for (uint8_t index : port_stats_anomaly_indices()) {
                    out_field(out, nullptr, lower(port_mac_stat_to_str(index)).c_str(), num(rec.counters[index]));
                }
            });
        });
    }
}

int32_t pipeline_pb_anomalies_get(pipeline_anomalies_scan_ctxt_s& ctxt) {
    card_pb_ctxt_s& pb = ctxt.pb;
    card_fork_result_s r =
        card_fork_collect(ctxt.pb_child, k_card_pb_summary_fork.query(pb), k_card_pb_summary_fork.opts);
    k_card_pb_summary_fork.take(pb, r);
    ctxt.status = pb.status;
    if (pb.status != 0) ctxt.error += pb.error;
    return ctxt.status;
}

void pb_fields(out_fields_s& out, const pipeline_anomalies_scan_ctxt_s& ctxt) {
    const auto& s = ctxt.pb.summary;
    const std::tuple<const char*, const char*, uint64_t> drops[] = {
        {"Total PB drops", "total_pb_drops", s.pb_drops},
        // The last total, which the packet-buffer views show as tail drops.
        {"Total tail drops", "total_tail_drops", s.pf_drops},
        {"Total PRD drops", "total_prd_drops", s.prd_drops},
    };
    // In text the heading and block appear only when at least one of the three totals is nonzero.
    out_section(out, {.key = "packet_buffer_anomalies"},
                [&] { counter_block(out, card_heading("NIC : ", ctxt.card) + "\nPB anomalies\n", drops); });
}

void rdma_fields(out_fields_s& out, const pipeline_anomalies_scan_ctxt_s& ctxt) {
    const out_list_s list = out_list(out, {.key = "rdma_anomalies"});
    // RDMA findings come from rsp, which is also filled when the analysis failed. text_failed
    // relies on this.
    rdma_state_analysis_fields(out, list, ctxt.card, ctxt.rdma.rsp);
}

// This is one row per section, indexed by pipeline_anomalies_section_e.
struct section_s {
    int32_t (*get)(pipeline_anomalies_scan_ctxt_s& ctxt);
    void (*fields)(out_fields_s& out, const pipeline_anomalies_scan_ctxt_s& ctxt);
    bool text_failed;  // the text shows what the section found before it failed
};
// The order must match the enum, because the worker and the row index on, ok and this array with
// the same i.
constexpr section_s k_sections[PIPELINE_ANOMALIES_SECTIONS] = {
    {pipeline_port_anomalies_get, port_fields, false},  {pipeline_pb_anomalies_get, pb_fields, false},
    {pipeline_intr_anomalies_get, intr_fields, false},  {pipeline_lif_anomalies_get, lif_fields, false},
    {pipeline_rdma_anomalies_get, rdma_fields, true},
};

}  // namespace

void pipeline_anomalies_start(pipeline_anomalies_scan_ctxt_s& ctxt) {
    // Only the sections asked for get a child. The card is set first because the query is built
    // from the sub-context.
    if (ctxt.on[PIPELINE_ANOMALIES_PB]) {
        ctxt.pb.card = ctxt.card;
        ctxt.pb_child = card_fork_start(k_card_pb_summary_fork.query(ctxt.pb));
    }
    if (ctxt.on[PIPELINE_ANOMALIES_INTERRUPTS]) {
        ctxt.intr.card = ctxt.card;
        ctxt.intr_child = card_fork_start(k_card_interrupts_fork.query(ctxt.intr));
    }
}

void pipeline_anomalies_cb(pipeline_anomalies_scan_ctxt_s& ctxt) {
    ctxt.ran = true;
    // The card is named in both sub-contexts whether or not start forked their children.
    ctxt.pb.card = ctxt.card;
    ctxt.intr.card = ctxt.card;
    int32_t failed = 0;
    for (size_t i = 0; i < PIPELINE_ANOMALIES_SECTIONS; i++) {
        if (!ctxt.on[i]) continue;
        // Status is cleared before each section so a section's result is not mixed with the
        // previous one's.
        ctxt.status = 0;
        ctxt.ok[i] = k_sections[i].get(ctxt) == 0;
        // The last failure wins. If port fails with -1 and the later sections succeed, the card's
        // status is still -1.
        if (!ctxt.ok[i]) failed = ctxt.status;
    }
    ctxt.status = failed;
}

void pipeline_anomalies_row(out_fields_s& out, const pipeline_anomalies_scan_ctxt_s& ctxt) {
    out_field(out, nullptr, "id", ctxt.card.uuid);
    for (size_t i = 0; i < PIPELINE_ANOMALIES_SECTIONS; i++) {
        // A section is shown when it was asked for and succeeded. RDMA is also shown after a
        // failure, but only in text; in JSON a failed RDMA section is left out.
        if (ctxt.on[i] && (ctxt.ok[i] || (k_sections[i].text_failed && out_is_text(out)))) {
            k_sections[i].fields(out, ctxt);
        }
    }
}

int ShowPipelineInternalAnomaliesCommand::Run(const std::vector<std::string>& args) {
    // No scope flag given means all five scopes.
    if (!lif && !port && !rdma && !interrupts && !packet_buffer) lif = port = rdma = interrupts = packet_buffer = true;
    return card_view_run<pipeline_anomalies_scan_ctxt_s>(
        this, {
                  .work = {.cb = pipeline_anomalies_cb,
                           .timeout_s = 60,
                           .fill =
                               [this](pipeline_anomalies_scan_ctxt_s& c) {
                                   c.on[PIPELINE_ANOMALIES_PORT] = port;
                                   c.on[PIPELINE_ANOMALIES_PB] = packet_buffer;
                                   c.on[PIPELINE_ANOMALIES_INTERRUPTS] = interrupts;
                                   c.on[PIPELINE_ANOMALIES_LIF] = lif;
                                   c.on[PIPELINE_ANOMALIES_RDMA] = rdma;
                               },
                           .start = pipeline_anomalies_start,
                           .bus_scan_shared = true},
                  // Every card shows what its sections found, its failures
                  // beside them; a card's failure leaves the result alone.
                  .report = [this](const std::vector<std::shared_ptr<pipeline_anomalies_scan_ctxt_s>>& ctxts) {
                      // With JSON the document follows every card's failures.
                      json_writer_s doc(stdout);
                      doc.doc_begin();
                      for (const auto& c : ctxts) {
                          // Each card's failure text goes to stderr first. In text its row follows
                          // at once, so errors and rows interleave card by card.
                          if (!c->error.empty()) fputs(c->error.c_str(), stderr);
                          // A card given up at the deadline has nothing to show.
                          if (!json && c->ran) {
                              out_fields_s out;
                              pipeline_anomalies_row(out, *c);
                          }
                      }
                      // JSON items are written only after every card's errors, and only for cards
                      // whose worker ran.
                      for (const auto& c : ctxts) {
                          if (json && c->ran) doc.item([&](out_fields_s& out) { pipeline_anomalies_row(out, *c); });
                      }
                      doc.doc_end(json);
                      // The exit status is -1 when failed_cards holds any card, else 0.
                      return failed_cards.empty() ? 0 : -1;
                  },
              });
}
