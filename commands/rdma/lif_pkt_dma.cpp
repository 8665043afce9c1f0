/*
 * Registers and runs the show and update packet-DMA commands for one queue of one LIF. Both share
 * the LIF rules that refuse --card and --bdf and need --lif to be one valid UUID; show also needs
 * --queue-id, and update needs --adjust as well. show runs lif_pkt_dma_addr_adjustment_get_cb per
 * card with a 10-second deadline and prints each card's result through lif_pkt_dma_row, as text or
 * JSON. update's checks step prints help and returns -1.
 */
#include "commands/rdma/lif_pkt_dma.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "app/runtime/card_info.h"
#include "app/runtime/card_run.h"
#include "app/runtime/lif_cmd.h"
#include "app/runtime/output.h"
#include "commands/rdma/lif_workers.h"

using Cobalt::detail::Command;

namespace {

// Shared by both commands, so an unset --queue-id reads as k_lif_queue_id_none in either.
void register_queue_id_flag(Cobalt::detail::CommandObject object, uint32_t* queue_id) {
    Command::AddFlag(object, queue_id, "queue-id",
                     {.shorthand = "q",
                      .usage = "Specify RDMA queue id",
                      .value_name = "queue-id",
                      .default_value = k_lif_queue_id_none,
                      .unset = Cobalt::Unset::kDefault});
}

// Wraps card_uuid_validate, with false as its second argument, into the one-argument predicate
// that Cobalt::Valid takes.
bool one_lif_uuid(std::string_view text) { return card_uuid_validate(std::string(text), false); }

// Both commands name one queue of one LIF, and the LIF alone names its card.
constexpr auto k_pkt_dma_lif_rules = Cobalt::Rules(
    Cobalt::Refused("card", "ERROR - \"--card\" and \"--bdf\" flags are not applicable\n"),
    Cobalt::Refused("bdf", "ERROR - \"--card\" and \"--bdf\" flags are not applicable\n"),
    Cobalt::Required("lif", "ERROR - \"--lif\" is mandatory flag\n").Help(),
    Cobalt::Valid("lif", one_lif_uuid, "ERROR - Invalid UUID, specify only one valid lif UUID only\n"));
constexpr Cobalt::FlagRule k_qid_rule = Cobalt::Required("queue-id", "ERROR - \"--qid\" is mandatory flag\n").Help();
constexpr auto k_show_rules = Cobalt::Rules(k_pkt_dma_lif_rules, k_qid_rule);
constexpr auto k_update_rules = Cobalt::Rules(
    k_pkt_dma_lif_rules, k_qid_rule, Cobalt::Required("adjust", "ERROR - \"--adjust\" is mandatory flag\n").Help());

// Builds one card's output: the card UUID under id, then a lif list with one item holding the LIF
// UUID and a packet_dma_address section with the queue id and the adjust_out value, both numbers
// marked quoted.
void lif_pkt_dma_row(out_fields_s& out, const lif_pkt_dma_ctxt_s& c) {
    out_field(out, nullptr, "id", c.card.uuid);
    out_list_s lifs = out_list(out, {.key = "lif"});
    out_item(out, lifs, [&] {
        out_field(out, "LIf id", "id", c.lif_uuid);
        out_section(out, {.key = "packet_dma_address"}, [&] {
            // The two leading spaces indent these labels under the section in the text layout.
            out_field(out, "  Queue-id", "qid", out_val_s::num(c.qid).quoted());
            out_field(out, "  No. of bytes to adjust", "number_of_bytes_to_adjust",
                      out_val_s::num(c.adjust_out).quoted());
        });
    });
}

}  // namespace

void ShowLifPktDMACommand::RegisterFlags() {
    register_queue_id_flag(this, &queue_id);
    Command::AddFlag(this, &json, "json",
                     {.shorthand = "j", .usage = "Show lif packet DMA address info in json format"});
    Command::AddFlagRules(this, k_show_rules);
}

int ShowLifPktDMACommand::Run(const std::vector<std::string>& args) {
    // The view runner handles selection, the worker deadline and the printing; the fill copies the
    // one LIF UUID and queue id into each card's context.
    return card_view_run<lif_pkt_dma_ctxt_s>(this, {
        .selection = {.form = CARD_SELECT_LIFS},
        .work = {.cb = lif_pkt_dma_addr_adjustment_get_cb,
                 .timeout_s = 10,
                 .fill =
                     [this](lif_pkt_dma_ctxt_s& c) {
                         // The Valid rule has already limited lif to a single UUID, so it is
                         // copied whole.
                         c.lif_uuid = lif;
                         c.qid = queue_id;
                     }},
        .errors = {.blank_before_first = true, .blank_after = true},
        .detail = true,
        .detail_fmt = "%-40s : %s\n",
        .card_head = true,
        .card_tail = "\n",
        .row = lif_pkt_dma_row,
    });
}

void UpdateLifPKtDMACommand::RegisterFlags() {
    // The adjust default k_lif_pkt_dma_adjust_none is what an unset --adjust holds, the case the
    // Required adjust rule turns away.
    Command::AddFlag(this, &adjust, "adjust",
                     {.shorthand = "a",
                      .usage = "Specify number of bytes to adjust",
                      .value_name = "no. of bytes to adjust",
                      .default_value = k_lif_pkt_dma_adjust_none,
                      .unset = Cobalt::Unset::kDefault});
    register_queue_id_flag(this, &queue_id);
    // The update rules are the show rules plus the Required rule on --adjust.
    Command::AddFlagRules(this, k_update_rules);
}

// The command checks its flags and finds the LIF's card, then shows its help
// and fails: it sets nothing on any card. The runner is here for the
// deadline of the card reads that find the LIF's card; the checks after them
// end the command before any worker starts.
int UpdateLifPKtDMACommand::Run(const std::vector<std::string>& args) {
    return card_action_run<lif_pkt_dma_ctxt_s>(this, {
        .selection = {.form = CARD_SELECT_LIFS},
        .checks =
            [this] {
                talkback->Help();
                return -1;
            },
        .work = {.cb = lif_pkt_dma_addr_adjustment_upd_cb, .timeout_s = 10},
    });
}
