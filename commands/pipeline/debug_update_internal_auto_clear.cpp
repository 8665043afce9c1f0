/*
 * Sends one auto-clear update to each selected card once the switch flags pass their rules.
 */
#include "commands/pipeline/debug_update_internal_auto_clear.h"

#include "app/runtime/card_flags.h"
#include "app/runtime/card_ipc.h"
#include "app/runtime/card_run.h"
#include "commands/pipeline/chip_knob.h"
#include "cardmsg/jvx_pipeline_msg.h"

using Cobalt::detail::Command;

namespace {

// The exclusive rule comes first, so giving both flags reports that error rather than the
// missing-switch one.
constexpr Cobalt::FlagRule k_rules[] = {k_knob_switch_exclusive, k_knob_switch_required};

}  // namespace

void DebugUpdateInternalAutoClearCommand::RegisterFlags() {
    register_card_flags(this);
    register_knob_switch_flags(this, "Enable auto clear", "Disable auto clear");
}

void auto_clear_upd_cb(auto_clear_upd_ctxt_s& ctxt) {
    pipeline_status_rsp_s rsp{};
    const auto_clear_upd_req_s req{static_cast<uint8_t>(ctxt.enable ? 1 : 0)};
    ctxt.error = card_ipc_request(ctxt.card, k_auto_clear_upd_msg, req, &rsp);
    // Success is judged only by the returned text being empty; the reply struct is not read here.
    ctxt.status = ctxt.error.empty() ? 0 : -1;
}

int DebugUpdateInternalAutoClearCommand::Run(const std::vector<std::string>& args) {
    // The flag is copied once, so each worker's fill sets the same value into its own context.
    const bool on = enable;
    return card_action_run<auto_clear_upd_ctxt_s>(
        this, {
                  .checks = [this] { return Cobalt::detail::CheckFlags(this, k_rules); },
                  .work = {.cb = auto_clear_upd_cb, .timeout_s = 10, .fill = [on](auto& c) { c.enable = on; }},
                  .result_last_failed = true,
              });
}
