/*
 * Registers and runs update lif pcie. Three string flags set PCIe relaxed ordering for reads,
 * writes or both, and a rule table checks them after the cards are chosen. Each selected card's
 * worker then gets that card's LIF UUIDs and three booleans and runs
 * lif_pcie_relaxed_ordering_upd_cb.
 */
#include "commands/rdma/update_lif_pcie.h"

#include <string_view>

#include "app/runtime/card_run.h"
#include "app/runtime/lif_cmd.h"
#include "commands/rdma/lif_workers.h"

using Cobalt::detail::Command;

namespace {

// The flag names the OneRequired rule checks together; its message names only the write flag.
constexpr std::string_view k_ro_flags[] = {"relaxed-ordering", "read-relaxed-ordering", "write-relaxed-ordering"};
// The only values the Choice rules accept; anything else fails with that flag's own message.
constexpr std::string_view k_ro_words[] = {"enable", "disable"};

// Checked once the cards are selected: a bad --card is told first.
constexpr Cobalt::FlagRule k_ro_rules[] = {
    Cobalt::OneRequired(k_ro_flags, "ERROR - Please choose \"--write-relaxed-ordering\" ").Help(),
    Cobalt::Choice("read-relaxed-ordering", k_ro_words,
                   "ERROR - \"--read-relaxed-ordering\" must be set to \"enable\" or \"disable\"\n\n")
        .Help(),
    Cobalt::Choice("write-relaxed-ordering", k_ro_words,
                   "ERROR - \"--write-relaxed-ordering\" must be set to \"enable\" or \"disable\"\n\n")
        .Help(),
    Cobalt::Choice("relaxed-ordering", k_ro_words,
                   "ERROR - \"--relaxed-ordering\" must be set to \"enable\" or \"disable\"\n\n")
        .Help(),
};

}  // namespace

void UpdateLifPcieCommand::RegisterFlags() {
    // Only the write flag shows in help; the read and combined flags are hidden but parse the same
    // way.
    Command::AddFlag(
        this, &read_relaxed_ordering, "read-relaxed-ordering",
        {.shorthand = "r",
         .usage = "Enable or disable PCIe relaxed ordering for read transaction - \"enable\" or \"disable\"",
         .value_name = "pcie-read-relaxed-ordering",
         .hidden = true});
    Command::AddFlag(
        this, &write_relaxed_ordering, "write-relaxed-ordering",
        {.shorthand = "w",
         .usage = "Enable or disable PCIe relaxed ordering for write transaction - \"enable\" or \"disable\"",
         .value_name = "pcie-write-relaxed-ordering"});
    Command::AddFlag(this, &relaxed_ordering, "relaxed-ordering",
                     {.shorthand = "p",
                      .usage = "Enable or disable PCIe relaxed ordering \"enable\" or \"disable\"",
                      .value_name = "pcie-relaxed-ordering",
                      .hidden = true});
}

int UpdateLifPcieCommand::Run(const std::vector<std::string>& args) {
    return card_action_run<lif_pcie_ro_upd_ctxt_s>(this, {
        .selection = {.form = CARD_SELECT_LIFS},
        .checks = [this] { return Cobalt::detail::CheckFlags(this, k_ro_rules); },
        .work = {.cb = lif_pcie_relaxed_ordering_upd_cb,
                 .timeout_s = 15,
                 .fill =
                     [this](lif_pcie_ro_upd_ctxt_s& c) {
                         c.lif_uuids = lif_card_uuids(lif_map, c.card.uuid);
                         // A flag not given stays empty and compares false, so it becomes false
                         // exactly like "disable". The worker gets all three booleans and cannot
                         // tell an unset flag from a disabled one.
                         c.relaxed_ordering = relaxed_ordering == "enable";
                         c.read_relaxed_ordering = read_relaxed_ordering == "enable";
                         c.write_relaxed_ordering = write_relaxed_ordering == "enable";
                     }},
    });
}
