#include "commands/pipeline/debug_update_internal_auto_clear.h"

#include <cstdio>

#include "app/runtime/card_flags.h"
#include "app/runtime/card_ipc.h"
#include "app/runtime/card_run.h"
#include "cardmsg/jvx_pipeline_msg.h"

using Cobalt::detail::Command;

void DebugUpdateInternalAutoClearCommand::RegisterFlags() {
    register_card_flags(this);
    Command::AddFlag(this, &enable, "enable", {.usage = "Enable auto clear"});
    Command::AddFlag(this, &disable, "disable", {.usage = "Disable auto clear"});
}

void auto_clear_upd_cb(auto_clear_upd_ctxt_s& ctxt) {
    pipeline_status_rsp_s rsp{};
    const auto_clear_upd_req_s req{static_cast<uint8_t>(ctxt.enable ? 1 : 0)};
    ctxt.error = card_ipc_request(ctxt.card, k_auto_clear_upd_msg, req, &rsp);
    ctxt.status = ctxt.error.empty() ? 0 : -1;
}

int DebugUpdateInternalAutoClearCommand::Run(const std::vector<std::string>& args) {
    const bool on = enable;
    return card_action_run<auto_clear_upd_ctxt_s>(
        this, {
                  .checks = [this]() -> int32_t {
                      if (enable && disable) {
                          fputs("ERROR - Specify only either enable or disable\n", stderr);
                          return -1;
                      }
                      if (!enable && !disable) {
                          fputs("ERROR - Specify either enable or disable\n", stderr);
                          return -1;
                      }
                      return 0;
                  },
                  .work = {.cb = auto_clear_upd_cb, .timeout_s = 10, .fill = [on](auto& c) { c.enable = on; }},
                  .result_last_failed = true,
              });
}
