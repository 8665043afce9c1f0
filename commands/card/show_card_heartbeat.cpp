#include "commands/card/show_card_heartbeat.h"

#include <cstdio>
#include <ctime>

#include "api/jvx_card_svc.h"
#include "app/card_msg.h"
#include "app/card_report.h"
#include "app/card_select.h"
#include "app/card_workers.h"
#include "app/output.h"

using Cobalt::detail::Command;

void ShowCardHeartbeatCommand::RegisterFlags() {
    Command::AddFlag(this, &json, "json", {.shorthand = "j", .usage = "Show NIC heartbeat information in json format"});
}

std::string card_response_time_str(const struct timespec& start, const struct timespec& end) {
    long sec = 0, nsec = 0;
    if (start.tv_sec < end.tv_sec) {
        sec = end.tv_sec - start.tv_sec;
        nsec = end.tv_nsec - start.tv_nsec;
        if (nsec < 0) {
            sec--;
            nsec += 1000000000L;
        }
    } else if (start.tv_sec == end.tv_sec && end.tv_nsec > start.tv_nsec) {
        nsec = end.tv_nsec - start.tv_nsec;
    }
    char buf[128];
    snprintf(buf, sizeof(buf), "%lu.%.9lu", static_cast<unsigned long>(sec), static_cast<unsigned long>(nsec));
    return buf;
}

void card_liveness_check_cb(card_liveness_check_ctxt_s& ctxt) {
    jvx_card_liveness_check_req_s req{ctxt.handle};
    jvx_card_liveness_check_rsp_s rsp;
    struct timespec start {}, end {};
    clock_gettime(CLOCK_REALTIME, &start);
    const jvx_status_e st = jvx_card_liveness_check(&req, &rsp);
    clock_gettime(CLOCK_REALTIME, &end);
    if (st != JVX_STATUS_OK) {
        ctxt.status = -1;
        // A card that failed the check is named even when the API gave no text.
        ctxt.error = rsp.error.empty() ? nic_msg_format(ctxt.handle, "ERROR - Failed to get card heartbeat\n")
                                       : std::move(rsp.error);
        return;
    }
    ctxt.status = 0;
    ctxt.response_time = card_response_time_str(start, end);
}

int ShowCardHeartbeatCommand::Run(const std::vector<std::string>& args) {
    std::string card = Cobalt::detail::FlagValue(this, "card");
    std::string bdf = Cobalt::detail::FlagValue(this, "bdf");
    // Both selections run their checks; the workers go by the handles.
    if (card_select_jvx(card, bdf, &handles) != 0) return -1;
    if (card_select_from_flags(this) != 0) return -1;
    auto ctxts =
        card_workers_run<card_liveness_check_ctxt_s>(handles, {.cb = card_liveness_check_cb, .timeout_s = 10});

    card_report_s rep = card_error_pass(ctxts, {});
    json_doc_s doc;
    table_s table{.frame = 80, .cols = {{"Id", -40}, {"PCIe BDF", -15}, {"Response Time (secs.nsecs)", -25, -15}}};
    card_output_pass(ctxts, [&](const card_liveness_check_ctxt_s& c) {
        if (json) {
            json_obj_s* obj = json_nic_add(&doc);
            json_put(obj, "id", c.handle.uuid);
            json_put(obj, "response_time", c.response_time);
        } else {
            table_row(table, {c.handle.uuid, c.handle.bdf, c.response_time});
        }
    });
    json_doc_print(doc);
    return card_report_result(rep, &failed_cards);
}
