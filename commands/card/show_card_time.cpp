/*
 * Fetches each card's clock and uptime through the card service in card_time_get_cb. card_time_row
 * then writes them as a Current time and an Uptime field. card_view_run prints these as a block
 * per card or as JSON keys.
 */
#include "commands/card/show_card_time.h"

#include <cinttypes>
#include <cstdio>

#include "api/jvx_card_svc.h"
#include "app/runtime/card_flags.h"
#include "app/runtime/card_run.h"

void ShowCardTimeCommand::RegisterFlags() {
    register_card_flags(this, {.kind = CARD_FLAGS_INHERITED, .json = "Show NIC time information in json format"});
}

// On failure the service's error text is kept as it is. On success status is set to 0 explicitly
// before the three values are copied.
void card_time_get_cb(card_time_get_ctxt_s& ctxt) {
    jvx_card_time_get_req_s req{{ctxt.card.uuid, ctxt.card.bdf}};
    jvx_card_time_get_rsp_s rsp;
    if (jvx_card_time_get(&req, &rsp) != JVX_STATUS_OK) {
        ctxt.status = -1;
        ctxt.error = std::move(rsp.error);  // already carries the card prefix
        return;
    }
    ctxt.status = 0;
    ctxt.time = rsp.time;
    ctxt.uptime_sec = rsp.uptime_sec;
    ctxt.uptime_nsec = rsp.uptime_nsec;
}

// Splits nanoseconds into whole days and the seconds left in the day. For example, 93784 s gives
// "1 days 2 hours 3 minutes 4 seconds" and 3725 s gives "1 hours 2 minutes 5 seconds". When days
// are shown, hours appear even if they are 0.
std::string card_uptime_to_str(uint64_t nsec) {
    const uint64_t days = nsec / 86400000000000ull;
    const uint64_t secs = nsec / 1000000000ull % 86400;
    const uint64_t hours = secs / 3600, minutes = secs % 3600 / 60, seconds = secs % 60;
    char buf[128];
    if (days > 0) {
        snprintf(buf, sizeof(buf), "%" PRIu64 " days %" PRIu64 " hours %" PRIu64 " minutes %" PRIu64 " seconds", days,
                 hours, minutes, seconds);
    } else if (hours > 0) {
        snprintf(buf, sizeof(buf), "%" PRIu64 " hours %" PRIu64 " minutes %" PRIu64 " seconds", hours, minutes,
                 seconds);
    } else {
        snprintf(buf, sizeof(buf), "%" PRIu64 " minutes %" PRIu64 " seconds", minutes, seconds);
    }
    return buf;
}

std::string card_time_str(const struct tm& time) {
    // tarvok never sets a locale, so strftime speaks the C locale; the card's
    // fields carry no zone, which %z shows as +0000.
    struct tm t = time;
    // Clearing the zone fields keeps %z at +0000 whatever the card's struct held. strftime returns
    // 0 when the text does not fit, and that case gives "".
    t.tm_gmtoff = 0;
    t.tm_zone = nullptr;
    char buf[128];
    if (strftime(buf, sizeof(buf), "%c %z", &t) == 0) return "";
    return buf;
}

void card_time_row(out_fields_s& out, const card_time_get_ctxt_s& c) {
    out_field(out, nullptr, "id", c.card.uuid);
    out_field(out, "Current time", "current_time", card_time_str(c.time));
    // Seconds and nanoseconds are combined into one nanosecond count before formatting.
    out_field(out, "Uptime", "uptime", card_uptime_to_str(c.uptime_sec * 1000000000ull + c.uptime_nsec));
}

int ShowCardTimeCommand::Run(const std::vector<std::string>& args) {
    // Each card gets a heading, labels padded to 40 columns, and a trailing blank line.
    return card_view_run<card_time_get_ctxt_s>(this, {
        .work = {.cb = card_time_get_cb, .timeout_s = 10},
        .errors = {.error_tail = "\n"},
        .detail_fmt = "  %-40s : %s\n",
        .card_head = true,
        .card_tail = "\n",
        .row = card_time_row,
    });
}
