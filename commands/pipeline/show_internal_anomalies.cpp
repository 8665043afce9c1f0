#include "commands/pipeline/show_internal_anomalies.h"

#include <cinttypes>
#include <cstdio>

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
    ctxt.lifs = ctxt.doc.nic;
    if (!rdma_lif_worker_ready(ctxt, ctxt.lif_uuid, ctxt.lif_id, &ctxt.req.lifs, "RDMA state analysis failure")) {
        return;
    }
    ctxt.status = card_rdma_state_analyze(ctxt.card, ctxt.req, &ctxt.rsp, ctxt.json, ctxt.lifs);
    if (ctxt.status != 0) ctxt.error = ctxt.rsp.error;
}

namespace {

// Labels in 28 columns, values in 14, as every anomaly block lays them out.
std::string anomaly_line(const char* label, uint64_t value) {
    char line[128];
    snprintf(line, sizeof(line), "%-28s%-14" PRIu64 "\n", label, value);
    return line;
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
static_assert(30 < LIF_COUNTERS);

std::string lower(const char* name) {
    std::string s = name;
    for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
}

// The interrupt section: the child's result, collected here.
int32_t pipeline_intr_anomalies_get(pipeline_anomalies_scan_ctxt_s& ctxt, json_obj_s* card_obj) {
    card_interrupts_ctxt_s& intr = ctxt.intr;
    card_fork_result_s r = card_fork_collect(ctxt.intr_child, k_card_interrupts_fork.query(intr),
                                             k_card_interrupts_fork.opts);
    k_card_interrupts_fork.take(intr, r);
    ctxt.status = intr.status;
    if (intr.status != 0) {
        // The API's reason when the child gave one.
        ctxt.error += intr.api_error.empty() ? intr.error : intr.api_error;
        return ctxt.status;
    }
    if (ctxt.json) {
        out_fields_s out{.json = card_obj};
        const out_list_s list = out_list(out, {.key = "interrupts_anomalies"});
        for (const card_intr_view_s& v : intr.intrs) out_item(out, list, [&] { card_intr_fields(out, v); });
        return 0;
    }
    if (intr.intrs.empty()) return 0;
    ctxt.text += card_heading("NIC : ", ctxt.card) + "\nInterrupts\n";
    for (const card_intr_view_s& v : intr.intrs) ctxt.text += card_intr_rows(v);
    ctxt.text += "\n";
    return 0;
}

int32_t pipeline_lif_anomalies_get(pipeline_anomalies_scan_ctxt_s& ctxt, json_obj_s* card_obj) {
    ctxt.status = 0;
    show_lif_stats_ctxt_s lifs;
    lifs.card = ctxt.card;
    show_lif_stats_cb(lifs);
    if (lifs.status != 0) {
        ctxt.status = lifs.status;
        ctxt.error += lifs.error;
        return ctxt.status;
    }
    if (lifs.lif_stats.empty()) {
        ctxt.status = -1;
        ctxt.error += nic_msg_format(ctxt.card, "ERROR - Lif statistics empty\n");
        return ctxt.status;
    }
    json_obj_s* list = ctxt.json ? json_put_arr(card_obj, "lif_anomalies", JSON_EMPTY_TEXT) : nullptr;
    for (const jvx_lif_stats_s& rec : lifs.lif_stats) {
        const std::string heading = card_heading("NIC/Lif : ", ctxt.card) + "/" + rec.lif_uuid + "\n";
        if (rec.status != 0) {
            ctxt.error += heading + "ERROR - Lif statistics get failure, err " + std::to_string(rec.status) + "\n";
            continue;
        }
        if (list) {
            json_obj_s* item = json_put_obj(list, "");
            json_put(json_put_obj(json_put_obj(item, "lif"), "spec"), "id", rec.lif_uuid);
            json_obj_s* counters = json_put_obj(item, "anomalies");
            for (const lif_counter_s& c : k_lif_anomalies) json_put(counters, c.key, std::to_string(rec.counters[c.index]));
            continue;
        }
        std::string lines;
        for (const lif_counter_s& c : k_lif_anomalies) {
            if (rec.counters[c.index] != 0) lines += anomaly_line(c.label, rec.counters[c.index]);
        }
        if (!lines.empty()) ctxt.text += heading + lines + "\n";
    }
    return ctxt.status;
}

int32_t pipeline_rdma_anomalies_get(pipeline_anomalies_scan_ctxt_s& ctxt, json_obj_s* card_obj) {
    pipeline_anomalies_ctxt_s rdma;
    rdma.card = ctxt.card;
    rdma.json = ctxt.json != 0;
    rdma_state_analyze_cb(rdma);
    ctxt.status = rdma.status;
    ctxt.error += rdma.error;
    if (!ctxt.json) {
        ctxt.text += rdma.rsp.output;
    } else if (rdma.status == 0) {
        json_graft(card_obj, "rdma_anomalies", rdma.lifs);
    }
    return ctxt.status;
}

}  // namespace

int32_t pipeline_port_anomalies_get(pipeline_anomalies_scan_ctxt_s& ctxt, json_obj_s* card_obj) {
    ctxt.status = 0;
    port_stats_get_ctxt_s stats;
    stats.card = ctxt.card;
    port_statistics_get_cb(stats);
    if (stats.status != 0) {
        ctxt.status = stats.status;
        ctxt.error += nic_msg_format(ctxt.card, "ERROR - Failed to get port statistics\n");
        return ctxt.status;
    }
    if (stats.stats.empty()) {
        ctxt.status = -1;
        ctxt.error += nic_msg_format(ctxt.card, "ERROR - Port statistics empty\n");
        return ctxt.status;
    }
    json_obj_s* list = ctxt.json ? json_put_arr(card_obj, "port_anomalies", JSON_EMPTY_TEXT) : nullptr;
    for (const port_stats_s& rec : stats.stats) {
        const std::string port_uuid = port_uuid_text(stats, rec.ifindex);
        const std::string heading = card_heading("NIC/Port : ", ctxt.card) + "/" + port_uuid + " (" +
                                    port_ifindex_to_name(rec.ifindex) + ")\n";
        if (rec.status != 0) {
            ctxt.error += heading + "ERROR - Port statistics get failure, err " + std::to_string(rec.status) + "\n";
            continue;
        }
        if (list) {
            json_obj_s* item = json_put_obj(list, "");
            json_put(json_put_obj(json_put_obj(item, "port"), "spec"), "id", port_uuid);
            json_obj_s* counters = json_put_obj(item, "anomalies");
            json_put(counters, "num_link_down_events", std::to_string(rec.link_down_count));
            for (uint8_t index : port_stats_anomaly_indices()) {
                json_put(counters, lower(port_mac_stat_to_str(index)), std::to_string(rec.counters[index]));
            }
            continue;
        }
        std::string lines;
        if (print_port_stats_anomalies(rec, &lines)) ctxt.text += heading + lines + "\n";
    }
    return ctxt.status;
}

int32_t pipeline_pb_anomalies_get(pipeline_anomalies_scan_ctxt_s& ctxt, json_obj_s* card_obj) {
    card_pb_ctxt_s& pb = ctxt.pb;
    card_fork_result_s r =
        card_fork_collect(ctxt.pb_child, k_card_pb_summary_fork.query(pb), k_card_pb_summary_fork.opts);
    k_card_pb_summary_fork.take(pb, r);
    ctxt.status = pb.status;
    if (pb.status != 0) {
        ctxt.error += pb.error;
        return ctxt.status;
    }
    const struct {
        const char* label;
        const char* key;
        uint64_t value;
    } drops[] = {
        {"Total PB drops", "total_pb_drops", pb.summary.pb_drops},
        // The last total, which the packet-buffer views show as tail drops.
        {"Total tail drops", "total_tail_drops", pb.summary.pf_drops},
        {"Total PRD drops", "total_prd_drops", pb.summary.prd_drops},
    };
    if (ctxt.json) {
        json_obj_s* obj = json_put_obj(card_obj, "packet_buffer_anomalies");
        for (const auto& d : drops) json_put(obj, d.key, std::to_string(d.value));
        return 0;
    }
    std::string lines;
    for (const auto& d : drops) {
        if (d.value != 0) lines += anomaly_line(d.label, d.value);
    }
    if (!lines.empty()) ctxt.text += card_heading("NIC : ", ctxt.card) + "\nPB anomalies\n" + lines + "\n";
    return 0;
}

void pipeline_anomalies_start(pipeline_anomalies_scan_ctxt_s& ctxt) {
    if (ctxt.packet_buffer) {
        ctxt.pb.card = ctxt.card;
        ctxt.pb_child = card_fork_start(k_card_pb_summary_fork.query(ctxt.pb));
    }
    if (ctxt.interrupts) {
        ctxt.intr.card = ctxt.card;
        ctxt.intr_child = card_fork_start(k_card_interrupts_fork.query(ctxt.intr));
    }
}

void pipeline_anomalies_cb(pipeline_anomalies_scan_ctxt_s& ctxt) {
    ctxt.obj = json_nic_add(&ctxt.doc);
    json_put(ctxt.obj, "id", ctxt.card.uuid);
    ctxt.pb.card = ctxt.card;
    ctxt.intr.card = ctxt.card;
    int32_t failed = 0;
    const struct {
        uint8_t on;
        int32_t (*section)(pipeline_anomalies_scan_ctxt_s&, json_obj_s*);
    } sections[] = {
        {ctxt.port, pipeline_port_anomalies_get},     {ctxt.packet_buffer, pipeline_pb_anomalies_get},
        {ctxt.interrupts, pipeline_intr_anomalies_get}, {ctxt.lif, pipeline_lif_anomalies_get},
        {ctxt.rdma, pipeline_rdma_anomalies_get},
    };
    for (const auto& s : sections) {
        if (!s.on) continue;
        ctxt.status = 0;
        if (s.section(ctxt, ctxt.obj) != 0) failed = ctxt.status;
    }
    ctxt.status = failed;
}

int ShowPipelineInternalAnomaliesCommand::Run(const std::vector<std::string>& args) {
    if (!lif && !port && !rdma && !interrupts && !packet_buffer) lif = port = rdma = interrupts = packet_buffer = true;
    return card_view_run<pipeline_anomalies_scan_ctxt_s>(
        this, {
                  .work = {.cb = pipeline_anomalies_cb,
                           .timeout_s = 60,
                           .fill =
                               [this](pipeline_anomalies_scan_ctxt_s& c) {
                                   c.lif = lif;
                                   c.port = port;
                                   c.rdma = rdma;
                                   c.interrupts = interrupts;
                                   c.packet_buffer = packet_buffer;
                                   c.json = json;
                               },
                           .start = pipeline_anomalies_start},
                  // Every card shows what its sections found, its failures
                  // beside them; a card's failure leaves the result alone.
                  .report = [this](const std::vector<std::shared_ptr<pipeline_anomalies_scan_ctxt_s>>& ctxts) {
                      json_doc_s doc;
                      for (const auto& c : ctxts) {
                          if (!c->error.empty()) fputs(c->error.c_str(), stderr);
                          if (json) {
                              // A card given up at the deadline has no object.
                              if (c->obj) {
                                  json_graft(doc.nic, "", c->obj);
                                  doc.count++;
                              }
                          } else {
                              fputs(c->text.c_str(), stdout);
                          }
                      }
                      if (json) fputs((json_doc_text(doc) + "\n").c_str(), stdout);
                      return failed_cards.empty() ? 0 : -1;
                  },
              });
}
