#include "commands/card/clear_card_interrupts.h"

#include <cstdio>

#include "api/jvx_card_intr.h"
#include "app/card_msg.h"
#include "app/card_report.h"
#include "app/card_select.h"
#include "app/card_workers.h"

void clear_interrupt_cb(card_thread_ctxt_s& ctxt) {
    jvx_card_interrupt_clear_req_s req{{ctxt.card.uuid, ctxt.card.bdf}};
    jvx_card_interrupt_clear_rsp_s rsp;
    if (jvx_card_interrupts_clear(&req, &rsp) != JVX_STATUS_OK) {
        ctxt.status = -1;
        ctxt.error = std::move(rsp.error);  // already carries the card prefix
        return;
    }
    ctxt.status = 0;
}

int ClearCardInterruptsCommand::Run(const std::vector<std::string>& args) {
    if (card_select_from_flags(this) != 0) return -1;
    auto ctxts = card_workers_run<card_thread_ctxt_s>(cards, {.cb = clear_interrupt_cb, .timeout_s = 10});
    fputs("\n", stdout);
    for (const auto& c : ctxts) {
        printf("NIC %s (%s) : %s\n", c->card.uuid.c_str(), c->card.bdf.c_str(),
               c->status == 0 ? "Successful" : "Unsuccessful");
    }
    fputs("\n", stdout);
    card_report_s rep = card_error_pass(ctxts, {.blank_after_errors = true});
    return card_report_result(rep, &failed_cards);
}
