// Wire records of the card-level service messages: clock, heartbeat, core
// dump clears and transfer, PSS reset, CMB, DTB transfer. Little-endian as the
// host lays them out; the card emulator answers from the same records.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cardmsg/card_msg.h"
#include "cardmsg/jvx_device_msg.h"
#include "cardmsg/jvx_port_msg.h"

constexpr uint32_t JVX_EP_COREDUMP = 4;  // core dump service
constexpr uint32_t JVX_EP_LIF = 18;      // LIF service

// On JVX_EP_DEVICE.
constexpr uint32_t HEARTBEAT_OPCODE = 0x10000;
constexpr uint32_t TIME_UPDATE_OPCODE = 0x10009;
constexpr uint32_t DEVICE_COREDUMP_CLEAR_OPCODE = 0x1000b;
constexpr uint32_t TIME_GET_OPCODE = 0x1000c;
constexpr uint32_t PSS_RESET_OPCODE = 0x1000f;
constexpr uint32_t SUC_COREDUMP_CLEAR_OPCODE = 0x10010;
// On JVX_EP_LIF.
constexpr uint32_t CMB_GET_OPCODE = 0x10011;
constexpr uint32_t CMB_UPDATE_OPCODE = 0x10012;
// On JVX_EP_COREDUMP.
constexpr uint32_t COREDUMP_CHUNK_GET_OPCODE = 0x10001;
constexpr uint32_t SUC_COREDUMP_CHUNK_GET_OPCODE = 0x10009;

// A request of one zero byte (the messages that carry no argument but are
// not sent empty).
struct svc_empty_req_s {
    uint8_t rsvd;
};
static_assert(sizeof(svc_empty_req_s) == 1);

// A reply that is its status word alone.
struct svc_status_rsp_s {
    uint32_t status;  // sdk::sdk_ret_t
};
static_assert(sizeof(svc_status_rsp_s) == 4);

// The integer fields of a C struct tm, in its order.
struct card_time_s {
    int32_t sec;
    int32_t min;
    int32_t hour;
    int32_t mday;
    int32_t mon;   // 0-11
    int32_t year;  // years since 1900
    int32_t wday;
    int32_t yday;
    int32_t isdst;
};
static_assert(sizeof(card_time_s) == 36);

struct time_get_rsp_s {
    uint32_t status;
    card_time_s time;
    uint64_t uptime_sec;
    uint64_t uptime_nsec;
};
static_assert(sizeof(time_get_rsp_s) == 56);
static_assert(offsetof(time_get_rsp_s, uptime_sec) == 40);

// TIME_UPDATE: request card_time_s, reply svc_status_rsp_s.

struct heartbeat_req_s {
    uint64_t token;
};
static_assert(sizeof(heartbeat_req_s) == 8);

struct heartbeat_rsp_s {
    uint32_t status;
    uint32_t rsvd;
    uint64_t token;  // the request's, echoed
};
static_assert(sizeof(heartbeat_rsp_s) == 16);

// The one reply of these services whose status word is not at offset 0.
struct cmb_get_rsp_s {
    uint8_t state;  // non-zero: enabled
    uint8_t rsvd[3];
    uint32_t status;
};
static_assert(sizeof(cmb_get_rsp_s) == 8);
static_assert(offsetof(cmb_get_rsp_s, status) == 4);

struct cmb_update_req_s {
    uint8_t enable;  // 1 enable, 0 disable
};
static_assert(sizeof(cmb_update_req_s) == 1);

// Core dump chunks, card and SUC alike.
constexpr uint32_t COREDUMP_CHUNK_MAX = 1007;
constexpr uint8_t COREDUMP_FLAG_MORE = 0x01;        // another chunk follows
constexpr uint8_t COREDUMP_FLAG_COMPRESSED = 0x02;  // card dump, first chunk only
// Card-side error codes (reply header) for "nothing stored".
constexpr uint32_t COREDUMP_ERR_NONE_STORED = 2;
constexpr uint32_t SUC_COREDUMP_ERR_NONE_STORED = static_cast<uint32_t>(-61);
constexpr uint32_t SUC_COREDUMP_ERR_NOT_SUPPORTED = static_cast<uint32_t>(-95);

struct coredump_chunk_req_s {
    uint32_t offset;  // of the first byte wanted
};
static_assert(sizeof(coredump_chunk_req_s) == 4);

struct coredump_chunk_rsp_s {
    uint32_t status;  // only 0 is success
    uint32_t len;     // data bytes in this chunk
    uint8_t flags;    // COREDUMP_FLAG_*
    uint8_t data[COREDUMP_CHUNK_MAX];
};
static_assert(sizeof(coredump_chunk_rsp_s) == 1016);
static_assert(offsetof(coredump_chunk_rsp_s, data) == 9);

// DTB transfer: per kind a summary message (size) and a data message
// (chunks), on the service that owns the blob.
constexpr uint32_t DTB_KIND_MAX = 4;
constexpr uint32_t DTB_CHUNK_MAX = 512;

struct dtb_route_s {
    uint32_t endpoint;
    uint32_t summary_opcode;
    uint32_t data_opcode;
};
// Indexed by kind; kind 0 has no service.
constexpr dtb_route_s DTB_ROUTES[DTB_KIND_MAX + 1] = {
    {0, 0, 0},
    {JVX_EP_PCIE, 0x10002, 0x10003},  // device
    {JVX_EP_PORT, 0x1000f, 0x10010},  // catalog
    {JVX_EP_LIF, 0x10008, 0x10009},   // datapath memory
    {JVX_EP_LIF, 0x1000c, 0x1000d},   // P4 tables
};

// DTB_SUMMARY_GET: request svc_empty_req_s.
struct dtb_summary_rsp_s {
    uint32_t status;
    uint32_t size;  // of the whole DTB, bytes
};
static_assert(sizeof(dtb_summary_rsp_s) == 8);

struct dtb_get_req_s {
    uint32_t offset;
};
static_assert(sizeof(dtb_get_req_s) == 4);

struct dtb_get_rsp_s {
    uint32_t status;
    uint32_t len;  // data bytes in this chunk
    uint8_t data[DTB_CHUNK_MAX];
};
static_assert(sizeof(dtb_get_rsp_s) == 520);

// Messages.
inline constexpr auto k_time_get_msg =
    card_msg_declare<svc_empty_req_s, time_get_rsp_s>(JVX_EP_DEVICE, TIME_GET_OPCODE, "TIME_GET", "get card time");
inline constexpr auto k_time_update_msg =
    card_msg_declare<card_time_s, svc_status_rsp_s>(JVX_EP_DEVICE, TIME_UPDATE_OPCODE, "TIME_UPDATE", "update card");
inline constexpr auto k_coredump_clear_msg = card_msg_declare<svc_empty_req_s, svc_status_rsp_s>(
    JVX_EP_DEVICE, DEVICE_COREDUMP_CLEAR_OPCODE, "DEVICE_COREDUMP_CLEAR", "clear coredump");
inline constexpr auto k_suc_coredump_clear_msg = card_msg_declare<svc_empty_req_s, svc_status_rsp_s>(
    JVX_EP_DEVICE, SUC_COREDUMP_CLEAR_OPCODE, "SUC_COREDUMP_CLEAR", "clear SUC coredump");
inline constexpr auto k_heartbeat_msg = card_msg_declare<heartbeat_req_s, heartbeat_rsp_s>(
    JVX_EP_DEVICE, HEARTBEAT_OPCODE, "HEARTBEAT", "get card heartbeat");
inline constexpr auto k_pss_reset_msg =
    card_msg_declare<void, svc_status_rsp_s>(JVX_EP_DEVICE, PSS_RESET_OPCODE, "PSS_RESET", "reset PSS");
inline constexpr auto k_cmb_get_msg = card_msg_declare<svc_empty_req_s, cmb_get_rsp_s>(
    JVX_EP_LIF, CMB_GET_OPCODE, "CMB_GET", "get card cmb", {.status_offset = offsetof(cmb_get_rsp_s, status)});
inline constexpr auto k_cmb_update_msg =
    card_msg_declare<cmb_update_req_s, svc_status_rsp_s>(JVX_EP_LIF, CMB_UPDATE_OPCODE, "CMB_UPDATE", "update card");
// The chunks' status and lengths are checked by the transfer
// (api/jvx_coredump.cpp); a reply is as long as its data, a byte at least.
inline constexpr auto k_coredump_chunk_get_msg = card_msg_declare<coredump_chunk_req_s, coredump_chunk_rsp_s>(
    JVX_EP_COREDUMP, COREDUMP_CHUNK_GET_OPCODE, "COREDUMP_CHUNK_GET", "get coredump",
    {.status_offset = CARD_MSG_NO_STATUS, .rsp_min = 1});
inline constexpr auto k_suc_coredump_chunk_get_msg = card_msg_declare<coredump_chunk_req_s, coredump_chunk_rsp_s>(
    JVX_EP_COREDUMP, SUC_COREDUMP_CHUNK_GET_OPCODE, "SUC_COREDUMP_CHUNK_GET", "get SUC coredump",
    {.status_offset = CARD_MSG_NO_STATUS, .rsp_min = 1});

// The DTB messages of each kind, indexed by kind (DTB_ROUTES).
constexpr card_msg_def_s<svc_empty_req_s, dtb_summary_rsp_s> dtb_summary_msg(uint32_t kind) {
    return card_msg_declare<svc_empty_req_s, dtb_summary_rsp_s>(
        DTB_ROUTES[kind].endpoint, DTB_ROUTES[kind].summary_opcode, "DTB_SUMMARY_GET", "get DTB summary");
}
constexpr card_msg_def_s<dtb_get_req_s, dtb_get_rsp_s> dtb_get_msg(uint32_t kind) {
    return card_msg_declare<dtb_get_req_s, dtb_get_rsp_s>(DTB_ROUTES[kind].endpoint, DTB_ROUTES[kind].data_opcode,
                                                          "DTB_GET", "get DTB");
}
inline constexpr card_msg_def_s<svc_empty_req_s, dtb_summary_rsp_s> k_dtb_summary_msgs[DTB_KIND_MAX + 1] = {
    dtb_summary_msg(0), dtb_summary_msg(1), dtb_summary_msg(2), dtb_summary_msg(3), dtb_summary_msg(4)};
inline constexpr card_msg_def_s<dtb_get_req_s, dtb_get_rsp_s> k_dtb_get_msgs[DTB_KIND_MAX + 1] = {
    dtb_get_msg(0), dtb_get_msg(1), dtb_get_msg(2), dtb_get_msg(3), dtb_get_msg(4)};
