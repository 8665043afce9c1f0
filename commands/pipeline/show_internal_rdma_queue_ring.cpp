/*
 * Dumps the work queue entries of one ring of the chosen RDMA queues on each card's LIFs. Run maps
 * the --type name to its queue code and copies the flags into each card's request through fill.
 * The worker looks up the key-table information of the card's LIFs (or of the one --lif names),
 * maps card memory and dumps the rings of every LIF found. The report writes failed cards' texts
 * to stderr, then each good card's LIF dumps to stdout.
 */
#include "commands/pipeline/show_internal_rdma_queue_ring.h"

#include <cstdio>

#include "app/runtime/card_flags.h"
#include "app/runtime/card_ipc.h"
#include "app/runtime/card_run.h"
#include "app/runtime/card_sdk.h"
#include "base/card_prefix.h"
#include "commands/rdma/rdma_key_table_info.h"
#include "commands/rdma/rdma_ring_dump.h"

using Cobalt::detail::Command;

namespace {

struct queue_type_name_s {
    const char* name;
    uint8_t code;
};

// Each queue type has a long and a short name with the same code, so send and sq both give 3.
constexpr queue_type_name_s k_queue_types[] = {
    {"admin", 2}, {"aq", 2}, {"send", 3}, {"sq", 3}, {"receive", 4}, {"rq", 4}, {"completion", 5}, {"cq", 5},
};
// Holds the same names in the same order as k_queue_types, for the Choice rule; the two lists must
// change together.
constexpr std::string_view k_queue_type_names[] = {"admin", "aq", "send", "sq", "receive", "rq", "completion", "cq"};

// A value cut to the 16 bits the dump takes would name another entry (70000
// is 4464): refused instead.
constexpr Cobalt::FlagRule k_rules[] = {
    lif_no_cards_rule(),
    Cobalt::Required("type", "ERROR - Specify RDMA queue type \n"),
    Cobalt::Choice("type", k_queue_type_names, "ERROR - Unknown RDMA queue type {text}\n"),
    Cobalt::Range("ring-id", 0, 1, "ERROR - Specify ring id either 0 or 1 \n"),
    Cobalt::Range("start-entry-id", 0, 0xFFFF,
                  "ERROR - Invalid value specified for \"--start-entry-id\", max allowed is {max}\n"),
    Cobalt::Range("num-entry", 0, 0xFFFF, "ERROR - Invalid value specified for \"--num-entry\", max allowed is {max}\n"),
};

// A flag whose default asks for the whole ring, or every queue.
void register_ring_flag(Cobalt::detail::CommandObject object, uint32_t* value, std::string_view name,
                        std::string_view usage) {
    // An unset flag takes k_queue_ring_whole rather than zero, so zero stays a real queue id or
    // entry.
    Command::AddFlag(object, value, name,
                     {.usage = usage,
                      .value_name = name,
                      .default_value = k_queue_ring_whole,
                      .unset = Cobalt::Unset::kDefault});
}

}  // namespace

void ShowPipelineInternalRDMAQueueRing::RegisterFlags() {
    Command::AddFlag(this, &lif, "lif", {.usage = "Specify lif UUID", .value_name = "lif-uuid"});
    register_ring_flag(this, &queue_id, "queue-id", "Specify RDMA queue id");
    Command::AddFlag(
        this, &type, "type",
        {.usage = "Specify queue type (admin|aq, send|sq, receive|rq, completion|cq)", .value_name = "queue-type"});
    Command::AddFlag(this, &ring_id, "ring-id", {.usage = "Specify RDMA queue ring id", .value_name = "ring-id"});
    register_ring_flag(this, &start_entry_id, "start-entry-id", "Specify start entry id for ring dump");
    register_ring_flag(this, &num_entry, "num-entry", "Specify number of entries for ring dump");
    Command::AddFlagRules(this, k_rules);
}

void rdma_queue_ring_dump_cb(rdma_queue_ring_dump_ctxt_s& ctxt) {
    card_ipc_channel_s ch;
    if (!card_ipc_open_for(&ch, ctxt)) return;
    std::vector<lif_filter_s> filters;
    // A filter is added only when a LIF was named; with none, every LIF of the card is looked up.
    // Run always leaves lif_id at 0xFFFF, so only --lif adds a filter.
    if (!ctxt.lif_uuid.empty() || ctxt.lif_id != 0xFFFF) filters.push_back({ctxt.lif_id, ctxt.lif_uuid});
    card_cmd_ctxt_s lookup{0, "", ctxt.card};
    std::vector<lif_key_table_info_s> infos;
    lif_key_table_info_req(&ch, lookup, filters, &infos);
    // A lookup failure carries its own code and text into the context.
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
    // Card memory is mapped only once at least one LIF is known; a mapping failure leaves its text
    // in ctxt.error.
    if (card_sdk_init(ctxt.card, ctxt.error) < 0) {
        ctxt.status = -1;
        return;
    }
    // Builds one key-table request per LIF found, in lookup order. The dump's return value becomes
    // the card's status.
    for (const lif_key_table_info_s& info : infos) ctxt.req.lifs.push_back(lif_key_table_req_of(info, RDMA_KEY_XLATE));
    ctxt.status = card_rdma_queue_ring_dump(ctxt.card, ctxt.req, &ctxt.rsp);
}

int ShowPipelineInternalRDMAQueueRing::Run(const std::vector<std::string>& args) {
    lif_hw_id = 0xFFFF;
    queue_type = 0;
    // The Choice rule refuses any name not listed, so exactly one entry matches; for example, "cq"
    // gives 5.
    for (const queue_type_name_s& t : k_queue_types) {
        if (type == t.name) queue_type = t.code;
    }
    return card_view_run<rdma_queue_ring_dump_ctxt_s>(
        this, {
                  .selection = {.form = CARD_SELECT_LIF},
                  .work = {.cb = rdma_queue_ring_dump_cb,
                           .timeout_s = 10,
                           .fill =
                               [this](rdma_queue_ring_dump_ctxt_s& c) {
                                   c.lif_uuid = lif;
                                   c.lif_id = lif_hw_id;
                                   c.req.queue_id = queue_id;
                                   c.req.queue_type = queue_type;
                                   // The rule keeps ring_id at 0 or 1, so the narrowing cast loses
                                   // nothing.
                                   c.req.ring_id = static_cast<uint8_t>(ring_id);
                                   // The entry fields are 16 bits. An unset flag, 0xFFFFFFFF,
                                   // keeps 0xFFFF after the mask, and that becomes -1 as int16_t.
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
                          // Only failed cards are listed here; result ends as the status of the
                          // last failed card in card order.
                          if (c->status == 0) continue;
                          result = c->status;
                          if (!c->error.empty()) {
                              fputs(c->error.c_str(), stderr);
                              written = true;
                          }
                          for (const auto& lif_rsp : c->rsp.lif_rsps) {
                              // Each LIF text is written as it stands, with no prefix or line feed
                              // added.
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
                      // failed_cards comes first: any entry gives -1. Otherwise the result is the
                      // last failed status, or 0.
                      return failed_cards.empty() ? result : -1;
                  },
              });
}
