/*
 * Times one liveness check per card. The worker reads the real-time clock before and after
 * jvx_card_liveness_check. On success it stores the difference as seconds and nine-digit
 * nanoseconds, which the row function prints or emits as JSON. card_view_run hands the workers
 * cards selected as handles, while a selection by records runs only as a check.
 */
#include "commands/card/show_card_heartbeat.h"

#include <cstdio>
#include <ctime>

#include "api/jvx_card_svc.h"
#include "app/runtime/card_flags.h"
#include "app/runtime/card_run.h"
#include "base/card_prefix.h"

void ShowCardHeartbeatCommand::RegisterFlags() {
    register_card_flags(this, {.kind = CARD_FLAGS_INHERITED, .json = "Show NIC heartbeat information in json format"});
}

// Example: start 5.900000000 and end 7.100000000 give sec 2 and nsec -800000000. The borrow turns
// these into sec 1 and nsec 200000000, printed as "1.200000000". The .9 precision pads the
// nanoseconds with leading zeros.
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
    // The real-time clock can be stepped between the two readings; in that case
    // card_response_time_str yields zero rather than a negative time.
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

void card_liveness_check_row(out_fields_s& out, const card_liveness_check_ctxt_s& c) {
    out_field(out, "Id", "id", c.handle.uuid);
    out_field(out, "PCIe BDF", nullptr, c.handle.bdf);
    out_field(out, "Response Time (secs.nsecs)", "response_time", c.response_time);
}

int ShowCardHeartbeatCommand::Run(const std::vector<std::string>& args) {
    return card_view_run<card_liveness_check_ctxt_s>(this, {
        // Both selections run their checks; the workers go by the handles.
        .selection = {.form = CARD_SELECT_HANDLES},
        .checks = [this] { return card_cmd_select(this, {.form = CARD_SELECT_RECORDS}); },
        .work = {.cb = card_liveness_check_cb, .timeout_s = 10},
        .table = {.frame = 80, .cols = {{"Id", -40}, {"PCIe BDF", -15}, {"Response Time (secs.nsecs)", -25, -15}}},
        .row = card_liveness_check_row,
    });
}
