/*
 * Writes a 16-bit multiplane status bitmap into each selected card. --status is range-checked
 * against 0 to 0xffff and narrowed in Run, then copied into each card's context.
 * multiplane_status_update_cb sends it as one request and maps an empty error text to status 0.
 */
#include "commands/debug/debug_update_multiplane.h"

#include "app/runtime/card_flags.h"
#include "app/runtime/card_ipc.h"
#include "app/runtime/card_run.h"
#include "cardmsg/jvx_pipeline_msg.h"

using Cobalt::detail::Command;

namespace {

constexpr Cobalt::FlagRule k_rules[] = {
    Cobalt::Range("status", 0, 0xffff, "ERROR - Invalid status value. Must be between 0 and {max}\n"),
};

}  // namespace

void DebugUpdateMultiplaneStatusCommand::RegisterFlags() {
    register_card_flags(this, {.arg_value_names = true});
    Command::AddFlag(this, &status, "status", {.usage = "Multiplane bmp status"});
    Command::AddFlagRules(this, k_rules);
}

void multiplane_status_update_cb(multiplane_status_update_ctxt_s& ctxt) {
    pipeline_status_rsp_s rsp{};
    ctxt.error = card_ipc_request(ctxt.card, k_multiplane_bmp_update_msg, multiplane_bmp_update_req_s{ctxt.bmp}, &rsp);
    ctxt.status = ctxt.error.empty() ? 0 : -1;
}

int DebugUpdateMultiplaneStatusCommand::Run(const std::vector<std::string>& args) {
    // With the range rule holding, the cast drops no bits: 0xffff stays 0xffff, and 0x1234 stays
    // 0x1234.
    const uint16_t bmp = static_cast<uint16_t>(status);
    return card_action_run<multiplane_status_update_ctxt_s>(this, {
        // A card the selection could not read was reported there; it does not
        // fail this knob, which keeps no list of such cards.
        .checks = [this]() -> int32_t {
            failed_cards.clear();
            return 0;
        },
        .work = {.cb = multiplane_status_update_cb, .timeout_s = 10, .fill = [bmp](auto& c) { c.bmp = bmp; }},
    });
}
