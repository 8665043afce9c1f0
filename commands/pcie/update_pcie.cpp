/*
 * Sets a card's ATS setting. --ats is required and must be enable or disable; each card's worker
 * gets 1 or 0, and its line reports success or failure by its status. A reminder to reset the card
 * follows the report.
 */
#include "commands/pcie/update_pcie.h"

#include <string_view>

#include "app/runtime/card_flags.h"
#include "app/runtime/card_run.h"
#include "commands/pcie/pcie_ats.h"

using Cobalt::detail::Command;

namespace {

constexpr std::string_view k_ats_values[] = {"enable", "disable"};
constexpr Cobalt::FlagRule k_rules[] = {
    Cobalt::Required("ats", "ERROR - Invalid input\n").BlankHelp(),
    Cobalt::Choice("ats", k_ats_values, "ERROR - Invalid input specified; must be either enable or disable\n")
        .BlankHelp(),
};

}  // namespace

void UpdatePcieCommand::RegisterFlags() {
    register_card_flags(this);
    Command::AddFlag(this, &ats, "ats",
                     {.usage = "Enable or disable Address Translation Service (ATS) - \"enable\" or \"disable\"",
                      .value_name = "ATS enable|disable"});
    Command::AddFlagRules(this, k_rules);
}



int UpdatePcieCommand::Run(const std::vector<std::string>& args) {
    // The Choice rule admits only the two words, so anything but "enable" here means disable.
    const uint8_t enable = ats == "enable" ? 1 : 0;
    card_action_s<pcie_ats_update_ctxt_s> action{
        .selection = {.flags = CARD_SELECT_NO_OPER_SET},
        .work = {.cb = handle_pcie_ats_update_cb,
                 .timeout_s = 10,
                 .fill = [enable](auto& c) { c.ats_enable = enable; }},
        .line =
            [](const pcie_ats_update_ctxt_s& c) {
                return nic_msg_format(c.card, c.status == 0 ? "ATS config update Successful\n"
                                                            : "ATS config update Unsuccessful\n");
            },
    };
    // The reminder follows the cards' error texts, whether or not a card
    // took the setting; only a card that could not be read leaves it out.
    action.report = [this, plain = action](const std::vector<std::shared_ptr<pcie_ats_update_ctxt_s>>& ctxts) {
        const int rc = card_action_report(this, ctxts, plain);
        if (failed_cards.empty()) {
            fputs("NOTE: Please run \"tarvok reset card\" for this configuration to take effect\n", stdout);
        }
        return rc;
    };
    return card_action_run<pcie_ats_update_ctxt_s>(this, action);
}
