/*
 * Clears a card's SoC and SUC core dumps from its worker thread, run on every selected card with a
 * ten-second wait.
 */
#include "commands/card/clear_card_coredump.h"

#include "api/jvx_card_svc.h"
#include "app/runtime/card_run.h"

void card_coredump_clear_cb(card_thread_ctxt_s& ctxt) {
    ctxt.status = 0;
    jvx_coredump_clear_req_s req{{ctxt.card.uuid, ctxt.card.bdf}};
    jvx_coredump_clear_rsp_s rsp;
    if (jvx_card_coredump_clear(&req, &rsp) != JVX_STATUS_OK) {
        ctxt.status = -1;
        ctxt.error = std::move(rsp.error);
    }
    // Runs even when the SoC clear failed; its text is appended so both failures show.
    jvx_coredump_clear_rsp_s suc_rsp;
    if (jvx_suc_coredump_clear(&req, &suc_rsp) != JVX_STATUS_OK) {
        ctxt.status = -1;
        ctxt.error += suc_rsp.error;
    }
}

int ClearCardCoredumpCommand::Run(const std::vector<std::string>& args) {
    return card_action_run<card_thread_ctxt_s>(this, {.work = {.cb = card_coredump_clear_cb, .timeout_s = 10}});
}
