/*
 * Wires the three debug update port prbs subcommands to the card workers. The parent registers
 * --port as a persistent flag. generate and check share a --pattern flag that is checked against
 * the seven names, and ber-timer takes --time. Each Run turns its flag into a pattern code or a
 * number of seconds. It then passes card_action_run a worker callback and a fill lambda that
 * stores that value in the per-card context, and card_action_run picks the cards from the named
 * ports.
 */
#include "commands/serdes/debug_update_port_prbs.h"

#include <iterator>
#include <string_view>

#include "app/runtime/card_run.h"
#include "app/runtime/port_cmd.h"
#include "commands/serdes/port_prbs.h"

using Cobalt::detail::Command;

namespace {

// In the order of their codes, 1 to 7.
constexpr std::string_view k_prbs_patterns[] = {"prbs7", "prbs9", "prbs11", "prbs13", "prbs15", "prbs23", "prbs31"};

// Shared by both rule sets, so a missing --port reads the same from every subcommand.
constexpr std::string_view k_port_mandatory = "ERROR - port_id --port is mandatory\n";

// The port is checked before the pattern; both before any card is asked.
constexpr Cobalt::FlagRule k_pattern_rules[] = {
    Cobalt::Required("port", k_port_mandatory).Help(),
    Cobalt::Choice("pattern", k_prbs_patterns, "ERROR - Invalid PRBS pattern, refer to help\n").Help(),
};

// Only --port has a rule here: every uint32 value of --time is accepted, and the unset value is
// recognised in Run.
constexpr Cobalt::FlagRule k_ber_timer_rules[] = {
    Cobalt::Required("port", k_port_mandatory),
};

// The BER timer's measuring time when --time is not given.
constexpr uint32_t k_ber_timer_default_s = 3;

void register_prbs_pattern_flag(Cobalt::detail::CommandObject object, std::string* pattern) {
    Command::AddFlag(object, pattern, "pattern",
                     {.usage = "Specify PRBS pattern (prbs7, prbs9, prbs11, prbs13, prbs15, prbs23, prbs31), "
                               "default - prbs31",
                      .value_name = "PRBS pattern"});
    Command::AddFlagRules(object, k_pattern_rules);
}

// The cards are those of the ports named: debug update port has no --card
// or --bdf to choose them by.
template <class X>
int prbs_action_run(X* cmd, void (*cb)(port_prbs_cmd_ctxt_s&), std::function<void(port_prbs_cmd_ctxt_s&)> fill) {
    // Every subcommand gets the same 30-second per-card timeout; only the callback and the value
    // written by fill differ.
    return card_action_run<port_prbs_cmd_ctxt_s>(
        cmd, {.selection = {.form = CARD_SELECT_PORTS}, .work = {.cb = cb, .timeout_s = 30, .fill = std::move(fill)}});
}

}  // namespace

uint8_t prbs_pattern_code(const std::string& pattern) {
    // A pattern left empty (--pattern not given) becomes prbs31, code 7, the same as the context's
    // default.
    if (pattern.empty()) return PORT_PRBS_PATTERN_PRBS31;
    for (size_t i = 0; i < std::size(k_prbs_patterns); i++) {
        // The code is the array position plus one: "prbs13" sits at index 3 and yields 4.
        if (pattern == k_prbs_patterns[i]) return static_cast<uint8_t>(i + 1);
    }
    return 0;
}

void DebugUpdatePortPRBSCommand::RegisterFlags() {
    // Persistent, so generate, check and ber-timer all read the --port given at this level.
    Command::AddPersistentFlag(this, &port, "port",
                               {.shorthand = "p",
                                .usage = k_port_flag_usage,
                                .value_name = k_port_flag_value_name});
}

void DebugUpdatePortPRBSGeneratorCommand::RegisterFlags() { register_prbs_pattern_flag(this, &pattern); }

void DebugUpdatePortPRBSCheckerCommand::RegisterFlags() { register_prbs_pattern_flag(this, &pattern); }

void DebugUpdatePortPRBSBERTimerCommand::RegisterFlags() {
    // The default 0xFFFFFFFF equals the field's initializer and is how Run tells an unset flag
    // from a given one.
    Command::AddFlag(this, &time, "time",
                     {.usage = "Specify PRBS measure time in seconds - default time 3 secs",
                      .value_name = "time-interval",
                      .default_value = 0xFFFFFFFF});
    Command::AddFlagRules(this, k_ber_timer_rules);
}

int DebugUpdatePortPRBSGeneratorCommand::Run(const std::vector<std::string>& args) {
    // Computed once and captured by value, so every card's context receives the same code.
    const uint8_t code = prbs_pattern_code(pattern);
    return prbs_action_run(this, debug_update_port_prbs_generator_enable_cb,
                           [code](port_prbs_cmd_ctxt_s& c) { c.pattern = code; });
}

int DebugUpdatePortPRBSCheckerCommand::Run(const std::vector<std::string>& args) {
    const uint8_t code = prbs_pattern_code(pattern);
    return prbs_action_run(this, debug_update_port_prbs_checker_enable_cb,
                           [code](port_prbs_cmd_ctxt_s& c) { c.pattern = code; });
}

// 0 is a time like any other: only the unset value means the default.
int DebugUpdatePortPRBSBERTimerCommand::Run(const std::vector<std::string>& args) {
    // E.g. no --time sends 3 seconds, --time 0 sends 0 and --time 10 sends 10.
    const uint32_t seconds = time == 0xFFFFFFFF ? k_ber_timer_default_s : time;
    return prbs_action_run(this, debug_update_port_prbs_ber_timer_update_cb,
                           [seconds](port_prbs_cmd_ctxt_s& c) { c.ber_timer = seconds; });
}
