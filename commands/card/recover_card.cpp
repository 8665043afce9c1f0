/*
 * Runs recover card: it selects the unreachable cards (every such card with --all), runs
 * card_reset_prepare as the check, then runs card_recover_cb on each card under the card lock. The
 * report prints each failed card's error and then lists the cards found afterwards. The --bdf flag
 * is persistent, so child commands inherit it.
 */
#include "commands/card/recover_card.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/runtime/card_flags.h"
#include "app/runtime/card_run.h"
#include "app/runtime/card_select.h"
#include "app/runtime/runtime.h"
#include "commands/card/card_reset_worker.h"

using Cobalt::detail::Command;

namespace {

// The cards found now: "Id" and "PCIe BDF" between two lines of 64 dashes,
// one line per card, an empty line. 0, or -1 when the selection failed or
// could not read a card.
int32_t found_cards_print() {
    std::string uuids, bdfs;
    std::vector<card_s> cards;
    std::vector<std::string> failed;
    if (card_select(uuids, bdfs, &cards, &failed, 0) != 0) return -1;
    print_separator(64, stdout);
    printf("%-40s%-15s\n", "Id", "PCIe BDF");
    print_separator(64, stdout);
    for (const auto& card : cards) printf("%s : (%s)\n", card.uuid.c_str(), card.bdf.c_str());
    fputs("\n", stdout);
    // The table has already been printed at this point, but a card the selection could not read
    // still makes the listing return -1.
    return failed.empty() ? 0 : -1;
}

// With neither --bdf nor --all given, the command stops with this text.
constexpr Cobalt::FlagRule k_rules[] = {
    Cobalt::OneRequired("bdf", "all",
                        "ERROR - Incorrect usage, specify \"--bdf\" to recover a specific card or \"--all\" to "
                        "recover all cards\n\n")
        .Help(),
};

}  // namespace

void RecoverCardCommand::RegisterFlags() {
    Command::AddPersistentFlag(this, &bdf, "bdf",
                               {.shorthand = "b", .usage = k_bdf_flag_usage, .value_name = k_bdf_flag_value_name});
    Command::AddFlag(this, &all, "all", {.usage = "Recover all cards"});
    Command::AddFlagRules(this, k_rules);
}

int RecoverCardCommand::Run(const std::vector<std::string>& args) {
    // The worker's delay grows with the selection, and so does the run's timeout. For example, 3
    // cards give a delay of 2 x 3 + 15 = 21 s and a timeout of 34 x 3 + 50 = 152 s.
    return card_action_run<card_recover_ctxt_s>(this, {
        // The cards to recover are those whose IPC channel does not open.
        .selection = {.form = CARD_SELECT_UNREACHABLE, .every_card = all},
        .checks = card_reset_prepare,
        .work = {.cb = card_recover_cb,
                 .fill = [this](card_recover_ctxt_s& c) { c.delay = static_cast<uint32_t>(2 * cards.size() + 15); },
                 .lock = {.card = true},
                 .timeout_for = [](size_t n) { return static_cast<int>(34 * n + 50); }},
        .report = [](const std::vector<std::shared_ptr<card_recover_ctxt_s>>& ctxts) {
            // The result is the status of the last failed card, or 0 when every card recovered.
            int result = 0;
            for (const auto& ctxt : ctxts) {
                if (ctxt->status == 0) continue;
                fputs(nic_msg_format(ctxt->card, ctxt->error + "\n").c_str(), stdout);
                result = ctxt->status;
            }
            // If the listing afterwards fails, the result becomes -1, even when every recovery
            // succeeded.
            return found_cards_print() == 0 ? result : -1;
        },
    });
}
