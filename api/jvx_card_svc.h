// Card-level services: the card's clock, heartbeat, core dump clears, PSS
// reset, CMB state, and the transfer of the stored core dumps and DTBs.
// Every operation returns a jvx_status_e and, on failure, leaves the per-card
// text in the response's error.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "api/jvx_card_handle.h"
#include "api/jvx_status.h"

struct jvx_card_time_get_req_s {
    jvx_card_handle_s handle;
};
struct jvx_card_time_get_rsp_s {
    struct tm time {};  // the nine integer fields only
    uint64_t uptime_sec = 0;
    uint64_t uptime_nsec = 0;
    std::string error;
};

struct jvx_card_time_upd_req_s {
    jvx_card_handle_s handle;
    struct tm time {};  // the nine integer fields are sent
};
struct jvx_card_time_upd_rsp_s {
    std::string error;
};

struct jvx_coredump_clear_req_s {
    jvx_card_handle_s handle;
};
struct jvx_coredump_clear_rsp_s {
    std::string error;
};

struct jvx_card_liveness_check_req_s {
    jvx_card_handle_s handle;
};
struct jvx_card_liveness_check_rsp_s {
    std::string error;
};

struct jvx_card_pss_reset_req_s {
    jvx_card_handle_s handle;
};
struct jvx_card_pss_reset_rsp_s {
    std::string error;
};

struct jvx_card_cmb_get_req_s {
    jvx_card_handle_s handle;
};
struct jvx_card_cmb_get_rsp_s {
    uint8_t enabled = 0;  // non-zero: the CMB is on
    std::string error;
};

struct jvx_card_cmb_upd_req_s {
    jvx_card_handle_s handle;
    uint8_t enable = 0;  // 1 enable, 0 disable
};
struct jvx_card_cmb_upd_rsp_s {
    std::string error;
};

// Largest core dump taken from a card by default: a card whose more flag
// never clears ends in a failure rather than filling the host's memory.
constexpr uint32_t JVX_COREDUMP_MAX_SIZE = 64u << 20;

struct jvx_coredump_get_req_s {
    jvx_card_handle_s handle;
    uint32_t max_size = JVX_COREDUMP_MAX_SIZE;  // bytes; a longer dump is a failure
};
struct jvx_coredump_get_rsp_s {
    std::string coredump;  // appended to: "#CD:" lines
    std::string error;
};

struct jvx_card_dtb_get_req_s {
    jvx_card_handle_s handle;
    uint32_t kind = 0;       // 1 device, 2 catalog, 3 datapath memory, 4 P4 tables
    uint32_t buf_size = 0;   // 0: ask for the size only
    uint8_t* buf = nullptr;  // the caller's, buf_size bytes
};
struct jvx_card_dtb_get_rsp_s {
    std::string error;
    uint32_t size = 0;  // of the card's DTB
};

jvx_status_e jvx_card_time_get(jvx_card_time_get_req_s* req, jvx_card_time_get_rsp_s* rsp);
jvx_status_e jvx_card_time_update(jvx_card_time_upd_req_s* req, jvx_card_time_upd_rsp_s* rsp);
jvx_status_e jvx_card_coredump_clear(jvx_coredump_clear_req_s* req, jvx_coredump_clear_rsp_s* rsp);
jvx_status_e jvx_suc_coredump_clear(jvx_coredump_clear_req_s* req, jvx_coredump_clear_rsp_s* rsp);
// 0 when the card echoed the token sent; 255 with a text when it did not.
jvx_status_e jvx_card_liveness_check(jvx_card_liveness_check_req_s* req, jvx_card_liveness_check_rsp_s* rsp);
jvx_status_e jvx_card_pss_reset(jvx_card_pss_reset_req_s* req, jvx_card_pss_reset_rsp_s* rsp);
jvx_status_e jvx_card_cmb_get(jvx_card_cmb_get_req_s* req, jvx_card_cmb_get_rsp_s* rsp);
jvx_status_e jvx_card_cmb_update(jvx_card_cmb_upd_req_s* req, jvx_card_cmb_upd_rsp_s* rsp);

// 0 collected, 8 nothing stored (for the SUC also: not supported), 255
// failure, or the handle's validation status. The text keeps what was
// collected before a failure.
jvx_status_e jvx_card_coredump_get(jvx_coredump_get_req_s* req, jvx_coredump_get_rsp_s* rsp);
jvx_status_e jvx_suc_coredump_get(jvx_coredump_get_req_s* req, jvx_coredump_get_rsp_s* rsp);

// With buf_size 0 or no buffer: the size only. A buffer smaller than the DTB:
// 11 without a text. Otherwise the whole DTB in buf.
jvx_status_e jvx_card_dtb_get(jvx_card_dtb_get_req_s* req, jvx_card_dtb_get_rsp_s* rsp);
