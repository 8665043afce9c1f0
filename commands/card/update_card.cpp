/*
 * Parses the timestamp once on the host and refuses years before 1970. card_action_run then sends
 * the same broken-down time to every selected card through the card service. Each card's success
 * or failure is recorded in its context.
 */
#include "commands/card/update_card.h"

#include <ctime>

#include "api/jvx_card_svc.h"
#include "app/runtime/card_flags.h"
#include "app/runtime/card_run.h"

using Cobalt::detail::Command;

void UpdateCardTimeCommand::RegisterFlags() {
    Command::AddFlag(
        this, &timestamp, "timestamp",
        {.shorthand = "t",
         .usage = "Specify time in the format \"YYYY-MM-DD hh:mm:ss\" or \"current\" for the setting to the current "
                  "time",
         .value_name = "timestamp",
         .default_value = "current"});
    register_card_flags(this, {.kind = CARD_FLAGS_OWN});
}

bool card_time_parse(const std::string& text, struct tm* tm) {
    // "current" takes the host's local wall-clock fields, so the card receives local time, not
    // UTC.
    if (text == "current") {
        const time_t now = time(nullptr);
        return localtime_r(&now, tm) != nullptr;
    }
    // Every field of the format must be there; what follows the seconds is
    // not read.
    return strptime(text.c_str(), "%Y-%m-%d %H:%M:%S", tm) != nullptr;
}

void card_time_update_cb(card_time_update_ctxt_s& ctxt) {
    jvx_card_time_upd_req_s req{{ctxt.card.uuid, ctxt.card.bdf}, ctxt.time};
    jvx_card_time_upd_rsp_s rsp;
    ctxt.status = 0;
    if (jvx_card_time_update(&req, &rsp) != JVX_STATUS_OK) {
        ctxt.status = -1;
        ctxt.error = std::move(rsp.error);  // already carries the card prefix
    }
}

int UpdateCardTimeCommand::Run(const std::vector<std::string>& args) {
    if (!card_time_parse(timestamp, &tm)) {
        fprintf(stderr, "ERROR - Cannot parse time %s, refer to help string\n", timestamp.c_str());
        talkback->Help();
        return -1;
    }
    // tm_year counts years since 1900, so a value below 70 is before 1970. For example,
    // "1969-12-31 23:59:59" gives 69 and is refused.
    if (tm.tm_year < 70) {
        fputs("ERROR - Cannot specify time before 1 January 1970\n", stderr);
        return -1;
    }
    // The lambda captures a copy, so every card's context receives the same time.
    const struct tm time = tm;
    return card_action_run<card_time_update_ctxt_s>(this, {
        .work = {.cb = card_time_update_cb, .timeout_s = 10, .fill = [time](auto& c) { c.time = time; }},
    });
}
