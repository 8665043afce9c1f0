/*
 * Service requests to a card's firmware: read and set its clock, clear core dumps, check a
 * heartbeat, reset PSS, and read or set CMB. Each function builds a request message and passes the
 * reply and rsp->error to jvx_card_msg. On success it copies the reply fields into the response.
 * The liveness check also requires the card to echo back the token it was sent.
 */
#include "api/jvx_card_svc.h"

#include <sys/random.h>

#include <chrono>

#include "api/jvx_common.h"
#include "cardmsg/jvx_card_svc_msg.h"

namespace {

// A fresh token per call, from the kernel: workers of different cards check
// their heartbeats at the same moment, and a generator seeded with the time
// and shared between them would hand several cards the same token. Kept to
// the non-negative int range that cards have always been sent.
uint64_t heartbeat_token() {
    uint32_t v = 0;
    // GRND_NONBLOCK keeps the call from waiting for entropy. Any result short of four bytes,
    // including -1, falls back to the mixed value below.
    if (getrandom(&v, sizeof(v), GRND_NONBLOCK) != static_cast<ssize_t>(sizeof(v))) {
        // Entropy not ready this early after boot: a distinct value is all the
        // echo check needs.
        static thread_local uint32_t salt = 0;
        // The thread-local salt's address differs per thread, and its increment keeps two calls in
        // one thread within the same clock tick from matching.
        v = static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
            static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&salt)) ^ ++salt;
    }
    // Clearing the top bit keeps the token non-negative as an int. For example, 0x9000000F becomes
    // 0x1000000F, which is 268435471.
    return v & 0x7fffffffu;
}

}  // namespace

jvx_status_e jvx_card_time_get(jvx_card_time_get_req_s* req, jvx_card_time_get_rsp_s* rsp) {
    svc_empty_req_s msg{};
    time_get_rsp_s r;
    jvx_status_e status = jvx_card_msg(&req->handle, k_time_get_msg, msg, &r, &rsp->error);
    if (status != JVX_STATUS_OK) return status;
    // Fields go across as sent, with no conversion, so the card's values must already follow
    // struct tm's conventions.
    rsp->time.tm_sec = r.time.sec;
    rsp->time.tm_min = r.time.min;
    rsp->time.tm_hour = r.time.hour;
    rsp->time.tm_mday = r.time.mday;
    rsp->time.tm_mon = r.time.mon;
    rsp->time.tm_year = r.time.year;
    rsp->time.tm_wday = r.time.wday;
    rsp->time.tm_yday = r.time.yday;
    rsp->time.tm_isdst = r.time.isdst;
    rsp->uptime_sec = r.uptime_sec;
    rsp->uptime_nsec = r.uptime_nsec;
    return JVX_STATUS_OK;
}

jvx_status_e jvx_card_time_update(jvx_card_time_upd_req_s* req, jvx_card_time_upd_rsp_s* rsp) {
    const struct tm& t = req->time;
    // Braced initialisation follows card_time_s's member order, so that order must match the list
    // here.
    card_time_s msg{t.tm_sec, t.tm_min, t.tm_hour, t.tm_mday, t.tm_mon, t.tm_year, t.tm_wday, t.tm_yday, t.tm_isdst};
    svc_status_rsp_s r;
    return jvx_card_msg(&req->handle, k_time_update_msg, msg, &r, &rsp->error);
}

jvx_status_e jvx_card_coredump_clear(jvx_coredump_clear_req_s* req, jvx_coredump_clear_rsp_s* rsp) {
    svc_empty_req_s msg{};
    svc_status_rsp_s r;
    return jvx_card_msg(&req->handle, k_coredump_clear_msg, msg, &r, &rsp->error);
}

jvx_status_e jvx_suc_coredump_clear(jvx_coredump_clear_req_s* req, jvx_coredump_clear_rsp_s* rsp) {
    svc_empty_req_s msg{};
    svc_status_rsp_s r;
    // Identical to the card dump clear except for the message id.
    return jvx_card_msg(&req->handle, k_suc_coredump_clear_msg, msg, &r, &rsp->error);
}

jvx_status_e jvx_card_liveness_check(jvx_card_liveness_check_req_s* req, jvx_card_liveness_check_rsp_s* rsp) {
    heartbeat_req_s msg{heartbeat_token()};
    heartbeat_rsp_s r;
    jvx_status_e status = jvx_card_msg(&req->handle, k_heartbeat_msg, msg, &r, &rsp->error);
    if (status != JVX_STATUS_OK) return status;
    // An OK status only means the exchange worked. A card that answers with a different token
    // fails with both values in the text, for example "token sent 42 came back as 0".
    if (r.token != msg.token) {
        rsp->error = jvx_card_error_msg(&req->handle, "ERROR - Failed to get card heartbeat, token sent " +
                                                          std::to_string(msg.token) + " came back as " +
                                                          std::to_string(r.token));
        return JVX_STATUS_GENERIC_ERR;
    }
    return JVX_STATUS_OK;
}

jvx_status_e jvx_card_pss_reset(jvx_card_pss_reset_req_s* req, jvx_card_pss_reset_rsp_s* rsp) {
    svc_status_rsp_s r;
    // This overload sends no request body.
    return jvx_card_msg(&req->handle, k_pss_reset_msg, &r, &rsp->error);
}

jvx_status_e jvx_card_cmb_get(jvx_card_cmb_get_req_s* req, jvx_card_cmb_get_rsp_s* rsp) {
    svc_empty_req_s msg{};
    cmb_get_rsp_s r;
    jvx_status_e status = jvx_card_msg(&req->handle, k_cmb_get_msg, msg, &r, &rsp->error);
    // The state is copied only when the exchange succeeds.
    if (status == JVX_STATUS_OK) rsp->enabled = r.state;
    return status;
}

jvx_status_e jvx_card_cmb_update(jvx_card_cmb_upd_req_s* req, jvx_card_cmb_upd_rsp_s* rsp) {
    // The reply is used only for its status; nothing from it reaches rsp.
    cmb_update_req_s msg{req->enable};
    svc_status_rsp_s r;
    return jvx_card_msg(&req->handle, k_cmb_update_msg, msg, &r, &rsp->error);
}
