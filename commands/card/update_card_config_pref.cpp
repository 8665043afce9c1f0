/*
 * Registers card, bdf, workload, provider and yes flags for the config-preference command and
 * supplies the per-card worker, which sends one preference-update message to its card and turns
 * the returned text into a status. Run hands card_action_run a checks step and a fill step. The
 * checks apply the preference rules and, unless --yes, print a warning and ask the operator. The
 * fill step copies the chosen mode into each card's context.
 */
#include "commands/card/update_card_config_pref.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "app/runtime/card_ipc.h"
#include "app/runtime/card_run.h"
#include "app/runtime/operator_answer.h"
#include "cardmsg/jvx_card_svc_msg.h"

using Cobalt::detail::Command;

void UpdateConfigPreferenceCommand::RegisterFlags() {
    Command::AddPersistentFlag(this, &card, "card",
                               {.shorthand = "c", .usage = "Specify NIC UUIDs as comma separated list"});
    Command::AddPersistentFlag(this, &bdf, "bdf",
                               {.shorthand = "b", .usage = "Specify NIC PCIe BDFs as comma separated list"});
    Command::AddFlag(this, &workload, "workload",
                     {.usage = "Enable preference for workload/host/driver driven configuration"});
    Command::AddFlag(this, &provider, "provider", {.usage = "Enable preference for provider driven configuration"});
    Command::AddFlag(this, &yes, "yes", {.shorthand = "y", .usage = "Assume yes to config-preference mode switch"});
}

void card_config_preference_update_cb(card_config_preference_update_ctxt_s& ctxt) {
    card_config_preference_update_rsp_s rsp{};
    ctxt.error = card_ipc_request(ctxt.card, k_card_config_preference_update_msg,
                                  card_config_preference_update_req_s{ctxt.preference}, &rsp);
    // An empty text from card_ipc_request is success; any text sets status -1 and stays in error
    // for the report.
    ctxt.status = ctxt.error.empty() ? 0 : -1;
}

namespace {

// The operator's answer: 0 to go on, -1 after the refusal's text.
int config_preference_confirm() {
    fputs("WARNING: Any config preference mode dependent configuration pushed earlier is not erased automatically, "
          "user must re-configure such features again for functional correctness\n",
          stdout);
    fputs("Do you want to continue? (yes/no): ", stdout);
    fflush(stdout);
    const std::string word = operator_answer_word(stdin);
    // Only yes or y go on. no, n and any other word all return -1 and differ only in the line
    // printed.
    if (word == "yes" || word == "y") return 0;
    fputs(word == "no" || word == "n" ? "Exiting ...\n" : "Invalid input, exiting ...\n", stdout);
    return -1;
}

// These rules are not registered with AddFlagRules; Run's checks step applies them through
// CheckFlags.
constexpr Cobalt::FlagRule k_selected_rules[] = {
    Cobalt::Exclusive("workload", "provider", "ERROR - Configuration preferences are mutually exclusive\n"),
    Cobalt::OneRequired("workload", "provider",
                        "ERROR - Configuration preference must be one of \"--workload\" or \"--provider\"\n")
        .Help(),
};

}  // namespace

int UpdateConfigPreferenceCommand::Run(const std::vector<std::string>& args) {
    // The selection (and with it the replay of each card's default
    // configuration) comes before the flags are looked at.
    auto checks = [this]() -> int32_t {
        if (Cobalt::detail::CheckFlags(this, k_selected_rules) != 0) return -1;
        // With --yes there is no prompt, so the deadline stays as it is.
        if (yes) return 0;
        // The time the operator takes to answer is not the cards': the
        // workers' deadline moves on by it.
        const auto asked = std::chrono::steady_clock::now();
        if (config_preference_confirm() != 0) return -1;
        // Example: an answer that takes 30 s moves the current scope's deadline 30 s later. With
        // no current scope nothing is shifted.
        if (card_cmd_scope* cmd = card_cmd_scope::current()) cmd->deadline += std::chrono::steady_clock::now() - asked;
        return 0;
    };
    // With neither flag set this would pick PROVIDER, but the OneRequired rule in checks rejects
    // that case.
    const uint8_t mode = workload ? CARD_CONFIG_PREFERENCE_WORKLOAD : CARD_CONFIG_PREFERENCE_PROVIDER;
    return card_action_run<card_config_preference_update_ctxt_s>(this, {
        .checks = checks,
        .work = {.cb = card_config_preference_update_cb,
                 .timeout_s = 10,
                 .fill = [mode](auto& c) { c.preference = mode; }},
    });
}
