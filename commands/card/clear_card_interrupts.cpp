/*
 * Clears each selected card's pending interrupts with one service request from its worker thread,
 * allowing ten seconds.
 */
#include "commands/card/clear_card_interrupts.h"

#include "api/jvx_card_intr.h"
#include "app/runtime/card_run.h"

void clear_interrupt_cb(card_thread_ctxt_s& ctxt) {
    jvx_card_interrupt_clear_req_s req{{ctxt.card.uuid, ctxt.card.bdf}};
    jvx_card_interrupt_clear_rsp_s rsp;
    if (jvx_card_interrupts_clear(&req, &rsp) != JVX_STATUS_OK) {
        ctxt.status = -1;
        ctxt.error = std::move(rsp.error);  // already carries the card prefix
        return;
    }
    // Status becomes 0 only after the request succeeds; a failure leaves -1 and the service's
    // text.
    ctxt.status = 0;
}

int ClearCardInterruptsCommand::Run(const std::vector<std::string>& args) {
    return card_action_run<card_thread_ctxt_s>(this, {.work = {.cb = clear_interrupt_cb, .timeout_s = 10}});
}
