/*
 * Builds the threshold command tree with a power child and a temperature child. Each child
 * registers card flags and its own value flags with validation rules, converts the values in Run,
 * and gives a fill step and a per-card callback to card_action_run. Each callback sends one
 * message through update_exchange and sets status 0 when the returned error text is empty,
 * otherwise -1.
 */
#include "commands/card/update_card_threshold.h"

#include <cstdio>
#include <cstring>

#include "app/card_flags.h"
#include "app/card_ipc.h"
#include "app/card_run.h"

using Cobalt::detail::Command;
using Cobalt::detail::Convert;

namespace {

// Power bounds are whole watts, checked on the flag before Run converts to milliwatts; temperature
// bounds are degrees C.
constexpr unsigned long k_power_min_w = 30, k_power_max_w = 100;
constexpr int k_temp_min_c = 1, k_temp_max_c = 110;

constexpr Cobalt::FlagRule k_power_rules[] = {
    Cobalt::Required("power", "ERROR - --power is required\n"),
    Cobalt::Range("power", k_power_min_w, k_power_max_w, "ERROR - --power must be between {min} and {max}\n"),
};

constexpr std::string_view k_temperatures[] = {"board-critical", "die-critical", "vrm-critical"};

// At least one of the three temperatures must be given, and each is range-checked on its own
// against 1..110.
constexpr Cobalt::FlagRule k_temperature_rules[] = {
    Cobalt::OneRequired(k_temperatures, "ERROR - No threshold fields specified\n"),
    Cobalt::Range("board-critical", k_temp_min_c, k_temp_max_c,
                  "ERROR - board-critical must be between {min} and {max}\n"),
    Cobalt::Range("die-critical", k_temp_min_c, k_temp_max_c, "ERROR - die-critical must be between {min} and {max}\n"),
    Cobalt::Range("vrm-critical", k_temp_min_c, k_temp_max_c, "ERROR - vrm-critical must be between {min} and {max}\n"),
};

// One request out, the status word back.
template <class Req>
std::string update_exchange(const card_s& card, const card_msg_def_s<Req, env_status_rsp_s>& msg, const Req& req) {
    // The response is zeroed and then discarded; only the returned error text reaches the caller,
    // and it is empty on success.
    env_status_rsp_s rsp{};
    return card_ipc_request(card, msg, req, &rsp);
}

}  // namespace

void UpdateCardThresholdCommand::CreateChildren(std::shared_ptr<Command> node) {
    node->AddCommand(Convert<UpdateCardPowerThresholdCommand>{}());
    node->AddCommand(Convert<UpdateCardThresholdTemperatureCommand>{}());
}

void UpdateCardPowerThresholdCommand::RegisterFlags() {
    register_card_flags(this, {.kind = CARD_FLAGS_OWN});
    // With Unset::kDefault the flag counts as not given while it holds the ~0ul default, so the
    // Required rule rejects a missing --power.
    Command::AddFlag(this, &power, "power",
                     {.shorthand = "p",
                      .usage = "Input power threshold in watts (valid range: 30-100)",
                      .value_name = "WATTS",
                      .default_value = ~0ul,
                      .unset = Cobalt::Unset::kDefault});
    Command::AddFlagRules(this, k_power_rules);
}

void UpdateCardThresholdTemperatureCommand::RegisterFlags() {
    // A negative threshold counts as not given.
    Command::AddFlag(this, &board_critical, "board-critical",
                     {.usage = "Local board critical temperature threshold (degrees C)", .unset = Cobalt::Unset::kNegative});
    Command::AddFlag(this, &die_critical, "die-critical",
                     {.usage = "Die critical temperature threshold (degrees C)", .unset = Cobalt::Unset::kNegative});
    Command::AddFlag(this, &vrm_critical, "vrm-critical",
                     {.usage = "VRM critical temperature threshold (degrees C)", .unset = Cobalt::Unset::kNegative});
    register_card_flags(this, {.kind = CARD_FLAGS_OWN});
    Command::AddFlagRules(this, k_temperature_rules);
}

void update_power_threshold_cb(card_power_threshold_ctxt_s& ctxt) {
    ctxt.error = update_exchange(ctxt.card, k_power_threshold_update_msg, power_threshold_update_req_s{ctxt.threshold});
    ctxt.status = ctxt.error.empty() ? 0 : -1;
}

void update_temp_threshold_cb(card_temp_threshold_ctxt_s& ctxt) {
    // The request is built once in Run and copied into each context, so every card gets the same
    // three values.
    ctxt.error = update_exchange(ctxt.card, k_temperature_threshold_update_msg, ctxt.req);
    ctxt.status = ctxt.error.empty() ? 0 : -1;
}

int UpdateCardPowerThresholdCommand::Run(const std::vector<std::string>& args) {
    // Watts to milliwatts: --power 45 sends 45000, and the range rule keeps the result within
    // 30000..100000.
    const uint64_t mw = power * 1000;
    return card_action_run<card_power_threshold_ctxt_s>(this, {
        .work = {.cb = update_power_threshold_cb, .timeout_s = 10, .fill = [mw](auto& c) { c.threshold = mw; }},
    });
}

int UpdateCardThresholdTemperatureCommand::Run(const std::vector<std::string>& args) {
    // A value not given goes out as 0, which the card leaves as it is.
    const temperature_threshold_update_req_s req{static_cast<uint32_t>(board_critical < 0 ? 0 : board_critical),
                                                 static_cast<uint32_t>(die_critical < 0 ? 0 : die_critical),
                                                 static_cast<uint32_t>(vrm_critical < 0 ? 0 : vrm_critical)};
    return card_action_run<card_temp_threshold_ctxt_s>(this, {
        .work = {.cb = update_temp_threshold_cb, .timeout_s = 10, .fill = [req](auto& c) { c.req = req; }},
    });
}
