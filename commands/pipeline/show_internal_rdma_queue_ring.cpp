#include "commands/pipeline/show_internal_rdma_queue_ring.h"

#include <cstdio>

#include "app/runtime/card_flags.h"
#include "app/runtime/card_ipc.h"
#include "app/runtime/card_run.h"
#include "app/runtime/card_sdk.h"
#include "base/card_prefix.h"
#include "commands/pipeline/show_internal_table_key.h"
#include "commands/rdma/rdma_key_table_info.h"
#include "commands/rdma/rdma_ring_dump.h"

using Cobalt::detail::Command;

void ShowPipelineInternalRDMAQueueRing::RegisterFlags() {
    Command::AddFlag(this, &lif, "lif", {.usage = "Specify lif UUID", .value_name = "lif-uuid"});
    Command::AddFlag(
        this, &queue_id, "queue-id",
        {.usage = "Specify RDMA queue id", .value_name = "queue-id", .default_value = k_queue_ring_not_given});
    Command::AddFlag(
        this, &type, "type",
        {.usage = "Specify queue type (admin|aq, send|sq, receive|rq, completion|cq)", .value_name = "queue-type"});
    Command::AddFlag(this, &ring_id, "ring-id", {.usage = "Specify RDMA queue ring id", .value_name = "ring-id"});
    Command::AddFlag(this, &start_entry_id, "start-entry-id",
                     {.usage = "Specify start entry id for ring dump",
                      .value_name = "start-entry-id",
                      .default_value = k_queue_ring_not_given});
    Command::AddFlag(this, &num_entry, "num-entry",
                     {.usage = "Specify number of entries for ring dump",
                      .value_name = "num-entry",
                      .default_value = k_queue_ring_not_given});
}

void rdma_queue_ring_dump_cb(rdma_queue_ring_dump_ctxt_s& ctxt) {
    ctxt.status = 0;
    card_ipc_channel_s ch;
    ctxt.error = card_ipc_open(&ch, ctxt.card);
    if (!ctxt.error.empty()) {
        ctxt.status = -1;
        return;
    }
    std::vector<lif_filter_s> filters;
    if (!ctxt.lif_uuid.empty() || ctxt.lif_id != 0xFFFF) filters.push_back({ctxt.lif_id, ctxt.lif_uuid});
    card_cmd_ctxt_s lookup{0, "", ctxt.card};
    std::vector<lif_key_table_info_s> infos;
    lif_key_table_info_req(&ch, lookup, filters, &infos);
    if (lookup.rc != 0) {
        ctxt.status = lookup.rc;
        ctxt.error = std::move(lookup.err);
        return;
    }
    if (infos.empty()) {
        // Ended by a line feed, as every other card text, so that the error
        // list stays one card a line.
        ctxt.status = -1;
        ctxt.error = nic_msg_format(ctxt.card, "ERROR - RDMA queue ring dump failure, no lifs found\n");
        return;
    }
    if (card_sdk_init(ctxt.card, ctxt.error) < 0) {
        ctxt.status = -1;
        return;
    }
    for (const lif_key_table_info_s& info : infos) ctxt.req.lifs.push_back(lif_key_table_req_of(info, RDMA_KEY_XLATE));
    ctxt.status = card_rdma_queue_ring_dump(ctxt.card, ctxt.req, &ctxt.rsp);
}

namespace {

struct queue_type_name_s {
    const char* name;
    uint8_t code;
};

constexpr queue_type_name_s k_queue_types[] = {
    {"admin", 2}, {"aq", 2}, {"send", 3}, {"sq", 3}, {"receive", 4}, {"rq", 4}, {"completion", 5}, {"cq", 5},
};

// A value cut to the 16 bits the dump takes would name another entry (70000
// is 4464): refused instead.
bool entry_value_check(uint32_t value, const char* flag) {
    if (value == k_queue_ring_not_given || value <= 0xFFFF) return true;
    fprintf(stderr, "ERROR - Invalid value specified for \"--%s\", max allowed is 65535\n", flag);
    return false;
}

}  // namespace

int ShowPipelineInternalRDMAQueueRing::Run(const std::vector<std::string>& args) {
    lif_hw_id = 0xFFFF;
    const std::string cards = Cobalt::detail::FlagValue(this, "card");
    const std::string bdfs = Cobalt::detail::FlagValue(this, "bdf");
    if (!lif.empty() && (!cards.empty() || !bdfs.empty())) {
        fputs("ERROR - Specify only either lif or card uuid/BDF, not both\n", stderr);
        return -1;
    }
    if (type.empty()) {
        fprintf(stderr, "ERROR - Specify RDMA queue type %s\n", type.c_str());
        return -1;
    }
    queue_type = 0;
    for (const queue_type_name_s& t : k_queue_types) {
        if (type == t.name) queue_type = t.code;
    }
    if (queue_type == 0) {
        fprintf(stderr, "ERROR - Unknown RDMA queue type %s\n", type.c_str());
        return -1;
    }
    if (ring_id > 1) {
        fputs("ERROR - Specify ring id either 0 or 1 \n", stderr);
        return -1;
    }
    if (!entry_value_check(start_entry_id, "start-entry-id") || !entry_value_check(num_entry, "num-entry")) return -1;
    return card_view_run<rdma_queue_ring_dump_ctxt_s>(
        this, {
                  .select =
                      [this] {
                          return key_table_select(this, Cobalt::detail::CommandObject(this), lif, k_lif_hw_id_any,
                                                  "ERROR - Specify only either lif or card uuid/BDF, not both\n");
                      },
                  .work = {.cb = rdma_queue_ring_dump_cb,
                           .timeout_s = 10,
                           .fill =
                               [this](rdma_queue_ring_dump_ctxt_s& c) {
                                   c.lif_uuid = lif;
                                   c.lif_id = lif_hw_id;
                                   c.req.queue_id = queue_id;
                                   c.req.queue_type = queue_type;
                                   c.req.ring_id = static_cast<uint8_t>(ring_id);
                                   c.req.start_entry_id = static_cast<int16_t>(start_entry_id & 0xFFFF);
                                   c.req.num_entry = static_cast<int16_t>(num_entry & 0xFFFF);
                               }},
                  // A failed card's LIF texts follow its own; a good card's
                  // LIF dumps are printed, each with a blank line after it.
                  .report = [this](const std::vector<std::shared_ptr<rdma_queue_ring_dump_ctxt_s>>& ctxts) {
                      fputs("\n", stdout);
                      int result = 0;
                      bool written = false;
                      for (const auto& c : ctxts) {
                          if (c->status == 0) continue;
                          result = c->status;
                          if (!c->error.empty()) {
                              fputs(c->error.c_str(), stderr);
                              written = true;
                          }
                          for (const auto& lif_rsp : c->rsp.lif_rsps) {
                              fputs(lif_rsp.error.c_str(), stderr);
                              written = true;
                          }
                      }
                      if (written) fputs("\n", stdout);
                      card_output_pass(ctxts, [](const rdma_queue_ring_dump_ctxt_s& c) {
                          for (const auto& lif_rsp : c.rsp.lif_rsps) {
                              fputs(lif_rsp.output.c_str(), stdout);
                              fputs("\n", stdout);
                          }
                      });
                      return failed_cards.empty() ? result : -1;
                  },
              });
}
