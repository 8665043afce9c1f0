/*
 * Implements reset card and its hidden children. Reset card refuses to reset several cards unless
 * they are named, then prepares and sets a deadline on one barrier that every card's context
 * shares. It then runs card_reset_cb per card under the card lock with the delays filled in. Cards
 * marked -2 get a late second look before the results are printed. Default-config replays the
 * cards' default configuration and prints a line per card. Internal pss sends each card a
 * PSS_RESET, with the cards in order.
 */
#include "commands/card/reset_card.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <thread>

#include "api/jvx_card_svc.h"
#include "app/runtime/card_flags.h"
#include "app/runtime/card_replay.h"
#include "app/runtime/card_run.h"
#include "app/runtime/runtime.h"
#include "commands/card/card_reset_worker.h"

using Cobalt::detail::Command;

namespace {

// This value is used when --delay stays at its default of 0.
constexpr uint32_t k_reset_delay_default_s = 15;
constexpr uint32_t k_late_detect_s = 30;  // per card not found right after its rescan

// --all with a list of cards; no line end, as the command has always written it.
constexpr char k_all_with_card[] = "ERROR - cannot use \"--all\" with \"--card\" or \"--bdf\"";
// Naming cards with --card or --bdf together with --all stops the run with this text.
constexpr Cobalt::FlagRule k_rules[] = {
    Cobalt::Refused("card", k_all_with_card).When("all"),
    Cobalt::Refused("bdf", k_all_with_card).When("all"),
};

// Several cards found, none named: a reset of every card needs --all.
bool several_unnamed(size_t count, bool named) {
    // No card or a single card needs no naming, and any naming flag (including --all) lets several
    // cards through.
    if (count <= 1 || named) return false;
    fputs("ERROR - multiple cards detected, use \"--card\" or \"--bdf\" or \"--all\" option\n", stderr);
    return true;
}

// The whole run's seconds: 2 x (15 per card + the card delay + the rescan
// delay), as many as an int holds at most.
int reset_timeout_s(size_t cards, uint32_t delay, uint32_t rescan_delay) {
    // The sum is taken in 64 bits so that large delays cannot overflow. For example, 2 cards with
    // delay 19 and rescan delay 35 give 2 x (30 + 19 + 35) = 168 s.
    uint64_t secs = 2 * (15ull * cards + delay + rescan_delay);
    return secs > INT_MAX ? INT_MAX : static_cast<int>(secs);
}

// Cards not found right after their rescan may only be late: after 30
// seconds for each of them, each is looked for once more by its UUID.
void late_cards_detect(const std::vector<std::shared_ptr<card_reset_ctxt_s>>& ctxts) {
    // Status -2 marks a card that was not found right after its rescan. For example, 2 such cards
    // mean one wait of 60 s before both are looked for again.
    size_t late = std::count_if(ctxts.begin(), ctxts.end(), [](const auto& c) { return c->status == -2; });
    if (late == 0) return;
    std::this_thread::sleep_for(std::chrono::seconds(k_late_detect_s * late));
    for (auto& ctxt : ctxts) {
        // The loop stops once as many cards have been found as were late.
        if (late == 0) break;
        if (ctxt->status != -2 || !card_reset_detect(ctxt->card)) continue;
        ctxt->status = 0;
        late--;
    }
}

}  // namespace

void ResetCardCommand::RegisterFlags() {
    register_card_flags(this);
    Command::AddFlag(this, &all, "all", {.usage = "Reset all cards"});
    Command::AddFlag(this, &delay, "delay",
                     {.usage = "Delay in seconds before reset", .value_name = "reset-delay", .default_value = 0});
    Command::AddFlag(this, &pcie_rescan_delay, "pcie-rescan-delay",
                     {.usage = "Delay in seconds before PCIe rescan",
                      .value_name = "pcie-rescan-delay",
                      .default_value = 35});
    Command::AddFlagRules(this, k_rules);
}

int ResetCardCommand::Run(const std::vector<std::string>& args) {
    // This is taken before the run starts, from the flags alone.
    const bool named = all || !card.empty() || !bdf.empty();
    // The card's wait before its reset: --delay (15 when 0) and 2 per card.
    auto reset_delay = [this] {
        // The lambda reads cards when it is called, so the value follows the selection at that
        // moment. For example, --delay 0 with 3 cards gives 15 + 6 = 21 s, capped at UINT32_MAX.
        const uint64_t secs = static_cast<uint64_t>(delay ? delay : k_reset_delay_default_s) + 2 * cards.size();
        return secs > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(secs);
    };
    // The fill step hands this same barrier to each card's context, and the checks step sets its
    // deadline.
    auto barrier = std::make_shared<card_reset_barrier_s>();
    return card_action_run<card_reset_ctxt_s>(this, {
        .checks = [&]() -> int32_t {
            if (several_unnamed(cards.size(), named)) return -1;
            const int32_t rc = card_reset_prepare();
            if (rc != 0) return rc;
            fputs("\n", stdout);
            // The deadline uses the same formula as the run's timeout, counted from when the
            // checks pass.
            barrier->deadline = std::chrono::steady_clock::now() +
                                std::chrono::seconds(reset_timeout_s(cards.size(), reset_delay(), pcie_rescan_delay));
            return 0;
        },
        .work = {.cb = card_reset_cb,
                 .fill =
                     [&](card_reset_ctxt_s& c) {
                         c.delay = reset_delay();
                         c.pcie_rescan_delay = pcie_rescan_delay;
                         c.barrier = barrier;
                     },
                 .lock = {.card = true},
                 .fail_text =
                     [](const card_reset_ctxt_s& c, int e) {
                         std::string text = "Card reset unsuccessful - ";
                         // The value e is passed to strerror, so it is read as an errno code.
                         text += nic_msg_format(c.card, "ERROR - " + std::string(strerror(e)) + "\n");
                         return text;
                     },
                 .timeout_for =
                     [&](size_t n) { return reset_timeout_s(n, reset_delay(), pcie_rescan_delay); }},
        .report = [this](const std::vector<std::shared_ptr<card_reset_ctxt_s>>& ctxts) {
            // The late look runs first, so that cards found late are printed as successful.
            late_cards_detect(ctxts);
            int result = 0;
            fputs("\n", stdout);
            for (const auto& ctxt : ctxts) {
                if (ctxt->status == 0) {
                    fputs(nic_msg_format(ctxt->card, "Card reset successful\n").c_str(), stdout);
                    continue;
                }
                fputs(nic_msg_format(ctxt->card, ctxt->error + "\n").c_str(), stdout);
                result = ctxt->status;
            }
            fputs("\n", stdout);
            // A card the selection could not read turns the whole result into -1, even when every
            // reset succeeded.
            return failed_cards.empty() ? result : -1;
        },
    });
}

void ResetCardDefaultConfigCommand::RegisterFlags() {
    Command::AddFlag(this, &all, "all", {.usage = "Reset all cards"});
    Command::AddFlagRules(this, k_rules);
}

int ResetCardDefaultConfigCommand::Run(const std::vector<std::string>& args) {
    if (card_cmd_select(this, {.form = CARD_SELECT_RECORDS, .flags = CARD_SELECT_NO_OPER_SET}) != 0) return -1;
    if (several_unnamed(cards.size(), all || !card.empty() || !bdf.empty())) return -1;

    // No results at all: no default configuration to replay, which every
    // card has then.
    std::vector<card_cmd_ctxt_s> results;
    // Results are matched to cards by position in the loop below.
    card_default_config_apply(cards, true, &results);
    int result = 0;
    for (const auto& r : results) {
        if (r.rc == 0) continue;
        fputs(nic_msg_format(r.card.bdf, r.err + "\n").c_str(), stdout);
        result = r.rc;
    }
    fputs("\n", stdout);
    for (size_t i = 0; i < cards.size(); i++) {
        // Any card past the end of results counts as successful.
        const bool ok = i >= results.size() || results[i].rc == 0;
        fputs(nic_msg_format(cards[i], ok ? "Re-apply reset card default config Successful\n"
                                          : "Re-apply reset card default config Unsuccessful\n")
                  .c_str(),
              stdout);
    }
    return result;
}

void card_pss_reset_cb(card_thread_ctxt_s& ctxt) {
    // The status is preset to success, and only a failed request changes it.
    ctxt.status = 0;
    jvx_card_pss_reset_req_s req{{ctxt.card.uuid, ctxt.card.bdf}};
    jvx_card_pss_reset_rsp_s rsp;
    if (jvx_card_pss_reset(&req, &rsp) != JVX_STATUS_OK) {
        ctxt.status = -1;
        ctxt.error = std::move(rsp.error);  // already carries the card prefix
    }
}

int ResetCardInternalPSSCommand::Run(const std::vector<std::string>& args) {
    // Each card gets 10 s, and the cards' lines are laid out in selection order.
    return card_action_run<card_thread_ctxt_s>(
        this, {.work = {.cb = card_pss_reset_cb, .timeout_s = 10},
               .layout = CARD_ACTION_IN_ORDER,
               .line = [](const card_thread_ctxt_s& c) { return nic_msg_format(c.card, "Reset PSS Successful\n"); }});
}
