/*
 * Sets the RSQ ring size on every selected card. Run turns --size into its base-2 logarithm and
 * refuses any size that is not a power of two. rsq_ring_upd_cb then sends the logarithm in one
 * RSQ_RING_UPD request per card.
 */
#include "commands/pipeline/debug_update_internal_rsq_ring.h"

#include <bit>
#include <cstdio>

#include "app/runtime/card_flags.h"
#include "app/runtime/card_ipc.h"
#include "app/runtime/card_run.h"
#include "cardmsg/jvx_pipeline_msg.h"

using Cobalt::detail::Command;

void DebugUpdateInternalRSQRingCommand::RegisterFlags() {
    register_card_flags(this, {.arg_value_names = true});
    Command::AddFlag(this, &size, "size", {.usage = "Specify rsq ring size"});
}

void rsq_ring_upd_cb(rsq_ring_upd_ctxt_s& ctxt) {
    pipeline_status_rsp_s rsp{};
    ctxt.error = card_ipc_request(ctxt.card, k_rsq_ring_upd_msg, rsq_ring_upd_req_s{ctxt.log2_size}, &rsp);
    ctxt.status = ctxt.error.empty() ? 0 : -1;
}

// log2_size is worked out before the checks run. --size 1024 gives 10; size 0 is mapped to 0
// rather than countr_zero's 32, and the check refuses it anyway.
int DebugUpdateInternalRSQRingCommand::Run(const std::vector<std::string>& args) {
    // The card takes the ring's size as a power of two.
    const uint32_t log2_size = size ? static_cast<uint32_t>(std::countr_zero(size)) : 0;
    return card_action_run<rsq_ring_upd_ctxt_s>(
        this,
        {
            .checks = [this]() -> int32_t {
                // has_single_bit is also false for 0, so this one test covers both halves of the
                // message.
                if (!std::has_single_bit(size)) {
                    fputs(
                        "ERROR - Specify valid rsq ring size value > 0 and power "
                        "of 2\n",
                        stderr);
                    return -1;
                }
                return 0;
            },
            .work = {.cb = rsq_ring_upd_cb, .timeout_s = 10, .fill = [log2_size](auto& c) { c.log2_size = log2_size; }},
            .line =
                [](const rsq_ring_upd_ctxt_s& c) {
                    return nic_msg_format(c.card, c.status == 0 ? "Successful \n" : "Unsuccessful \n");
                },
            .result_last_failed = true,
        });
}
