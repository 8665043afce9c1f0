// Wire records of the card's PCIe messages: the ATS setting (PCIe service),
// the ATS entry table (LIF service), the PCIe up monitor (device service) and
// the PCIe ports' telemetry datasets (telemetry service).
// Little-endian as the host lays them out; the card emulator answers from the
// same records.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cardmsg/card_msg.h"
#include "cardmsg/jvx_card_svc_msg.h"
#include "cardmsg/jvx_device_msg.h"

// On JVX_EP_PCIE.
constexpr uint32_t PCIE_ATS_GET_OPCODE = 0x10004;
constexpr uint32_t PCIE_ATS_UPDATE_OPCODE = 0x10005;
// On JVX_EP_LIF.
constexpr uint32_t ATS_ENTRY_GET_OPCODE = 0x10017;
constexpr uint32_t ATS_ENTRY_UPDATE_OPCODE = 0x10018;
constexpr uint32_t ATS_ENTRY_CLEAR_OPCODE = 0x1001d;
// On JVX_EP_DEVICE.
constexpr uint32_t PCIE_UP_MONITOR_OPCODE = 0x10034;

// --- ATS setting ---

struct pcie_ats_get_req_s {
    uint8_t rsvd;  // 0
};
static_assert(sizeof(pcie_ats_get_req_s) == 1);

struct pcie_ats_get_rsp_s {
    uint32_t status;      // sdk::sdk_ret_t
    uint8_t ats_enabled;  // 0 disabled, any other value enabled
    uint8_t rsvd[3];
};
static_assert(sizeof(pcie_ats_get_rsp_s) == 8);
static_assert(offsetof(pcie_ats_get_rsp_s, ats_enabled) == 4);

// Takes effect at the card's next reset.
struct pcie_ats_update_req_s {
    uint8_t ats_enable;  // 1 enable, 0 disable
};
static_assert(sizeof(pcie_ats_update_req_s) == 1);

struct pcie_status_rsp_s {
    uint32_t status;  // sdk::sdk_ret_t
};
static_assert(sizeof(pcie_status_rsp_s) == 4);

// --- ATS entries ---

// One host address range: start and length in bytes. Packed: a page of
// entries starts at an odd offset of its reply.
struct __attribute__((packed)) ats_entry_s {
    uint64_t address;
    uint64_t length;
};
static_assert(sizeof(ats_entry_s) == 16);

// The most entries one message carries, in a page and in an update.
constexpr uint32_t ATS_ENTRY_MAX_PER_MSG = 60;

// Bit of ats_entry_get_rsp_s::flags: more entries follow this page.
constexpr uint8_t ATS_ENTRY_GET_MORE = 0x01;

struct ats_entry_get_req_s {
    uint16_t ats_start_index;  // first entry wanted; 0 for the first page
};
static_assert(sizeof(ats_entry_get_req_s) == 2);

struct __attribute__((packed)) ats_entry_get_rsp_s {
    uint32_t status;  // sdk::sdk_ret_t
    uint32_t count;   // valid entries of this page; the card's word, checked against ATS_ENTRY_MAX_PER_MSG
    uint8_t flags;    // ATS_ENTRY_GET_MORE
    ats_entry_s entries[ATS_ENTRY_MAX_PER_MSG];
    uint8_t rsvd[3];
};
static_assert(sizeof(ats_entry_get_rsp_s) == 972);
static_assert(offsetof(ats_entry_get_rsp_s, flags) == 8);
static_assert(offsetof(ats_entry_get_rsp_s, entries) == 9);
static_assert(offsetof(ats_entry_get_rsp_s, rsvd) == 969);

// Replaces the card's whole table.
struct ats_entry_update_req_s {
    uint32_t count;  // at most ATS_ENTRY_MAX_PER_MSG
    ats_entry_s entries[ATS_ENTRY_MAX_PER_MSG];  // the first count are the list, the rest zero
};
static_assert(sizeof(ats_entry_update_req_s) == 964);
static_assert(offsetof(ats_entry_update_req_s, entries) == 4);

struct ats_entry_clear_req_s {
    uint8_t rsvd;  // 0
};
static_assert(sizeof(ats_entry_clear_req_s) == 1);

// --- PCIe up monitor ---

// Actions of pcie_up_monitor_req_s::action.
constexpr uint8_t PCIE_UP_MONITOR_DISABLE = 0;
constexpr uint8_t PCIE_UP_MONITOR_ENABLE = 1;
constexpr uint8_t PCIE_UP_MONITOR_QUERY = 2;
constexpr uint8_t PCIE_UP_MONITOR_RESET = 3;  // back to the firmware's defaults

struct pcie_up_monitor_req_s {
    uint8_t action;  // PCIE_UP_MONITOR_*
    uint8_t rsvd[3];
    uint32_t timeout;  // host-up time-out in seconds; 0: the firmware's choice
};
static_assert(sizeof(pcie_up_monitor_req_s) == 8);
static_assert(offsetof(pcie_up_monitor_req_s, timeout) == 4);

struct pcie_up_monitor_rsp_s {
    uint32_t status;  // sdk::sdk_ret_t
    uint8_t enabled;  // non-zero: the monitor is on
    uint8_t rsvd[3];
    uint32_t timeout;  // host-up time-out in seconds now in force
};
static_assert(sizeof(pcie_up_monitor_rsp_s) == 12);
static_assert(offsetof(pcie_up_monitor_rsp_s, timeout) == 8);

// --- messages ---

inline constexpr auto k_pcie_ats_get_msg = card_msg_declare<pcie_ats_get_req_s, pcie_ats_get_rsp_s>(
    JVX_EP_PCIE, PCIE_ATS_GET_OPCODE, "PCIE_ATS_GET", "get pcie ATS");
inline constexpr auto k_pcie_ats_update_msg = card_msg_declare<pcie_ats_update_req_s, pcie_status_rsp_s>(
    JVX_EP_PCIE, PCIE_ATS_UPDATE_OPCODE, "PCIE_ATS_UPDATE", "update pcie ATS");
inline constexpr auto k_ats_entry_get_msg = card_msg_declare<ats_entry_get_req_s, ats_entry_get_rsp_s>(
    JVX_EP_LIF, ATS_ENTRY_GET_OPCODE, "ATS_ENTRY_GET", "get ATS entry");
inline constexpr auto k_ats_entry_update_msg = card_msg_declare<ats_entry_update_req_s, pcie_status_rsp_s>(
    JVX_EP_LIF, ATS_ENTRY_UPDATE_OPCODE, "ATS_ENTRY_UPDATE", "update ATS entry");
inline constexpr auto k_ats_entry_clear_msg = card_msg_declare<ats_entry_clear_req_s, pcie_status_rsp_s>(
    JVX_EP_LIF, ATS_ENTRY_CLEAR_OPCODE, "ATS_ENTRY_CLEAR", "clear ATS entry");
inline constexpr auto k_pcie_up_monitor_msg = card_msg_declare<pcie_up_monitor_req_s, pcie_up_monitor_rsp_s>(
    JVX_EP_DEVICE, PCIE_UP_MONITOR_OPCODE, "PCIE_UP_MONITOR", "update pcie up monitor");

// --- PCIe telemetry ---

// The telemetry service: the firmware gathers a dataset about one PCIe port
// when asked (trigger), says when it is ready (poll), and hands it out in
// chunks (read).
constexpr uint32_t JVX_EP_TELEMETRY = 26;
constexpr uint32_t TELEMETRY_TRIGGER_OPCODE = 0x10003;
constexpr uint32_t TELEMETRY_POLL_OPCODE = 0x10005;
constexpr uint32_t TELEMETRY_READ_IMMEDIATE_RESULT_OPCODE = 0x10006;

// The datasets of a port, each a payload record below.
constexpr uint32_t TELEMETRY_DATASET_TROX = 7;    // pcie_trox_record_s
constexpr uint32_t TELEMETRY_DATASET_CREDIT = 9;  // pcie_credit_record_s
constexpr uint32_t TELEMETRY_DATASET_LTSSM = 10;  // pcie_ltssm_record_s

// A dataset as the firmware delivers it begins with a header the host does
// not interpret; the payload follows.
constexpr uint32_t TELEMETRY_HEADER_SIZE = 32;
// The most dataset bytes one read carries.
constexpr uint32_t TELEMETRY_CHUNK_MAX = 984;

// States of telemetry_poll_rsp_s; any other value is the firmware's error.
constexpr uint32_t TELEMETRY_POLL_READY = 0;
constexpr uint32_t TELEMETRY_POLL_PENDING = 1;
// Trigger statuses below this one go on (0 gathered, 1 gathering already).
constexpr uint32_t TELEMETRY_TRIGGER_REJECTED = 2;

// The request of a trigger and of a poll.
struct telemetry_dataset_req_s {
    uint32_t dataset;  // TELEMETRY_DATASET_*
    uint32_t port;     // physical PCIe port, from 1
};
static_assert(sizeof(telemetry_dataset_req_s) == 8);

// No sdk status word: the trigger's own status.
struct telemetry_trigger_rsp_s {
    uint32_t status;  // below TELEMETRY_TRIGGER_REJECTED: going on
};
static_assert(sizeof(telemetry_trigger_rsp_s) == 4);

struct telemetry_poll_rsp_s {
    uint32_t state;  // TELEMETRY_POLL_*
    uint32_t size;   // dataset bytes, header included
};
static_assert(sizeof(telemetry_poll_rsp_s) == 8);
static_assert(offsetof(telemetry_poll_rsp_s, size) == 4);

// The read asks for one chunk of the dataset the last trigger gathered.
struct telemetry_read_req_s {
    uint32_t offset;  // into the dataset, header included
    uint32_t length;  // TELEMETRY_CHUNK_MAX
};
static_assert(sizeof(telemetry_read_req_s) == 8);

struct telemetry_read_rsp_s {
    uint32_t status;  // sdk::sdk_ret_t
    uint32_t rsvd;
    uint32_t total;      // dataset bytes, header included
    uint32_t chunk_len;  // dataset bytes in data; the card's word, checked against TELEMETRY_CHUNK_MAX
    uint8_t data[TELEMETRY_CHUNK_MAX];  // dataset bytes from the offset asked
};
static_assert(sizeof(telemetry_read_rsp_s) == 1000);
static_assert(offsetof(telemetry_read_rsp_s, total) == 8);
static_assert(offsetof(telemetry_read_rsp_s, chunk_len) == 12);
static_assert(offsetof(telemetry_read_rsp_s, data) == 16);

// --- PCIe telemetry payloads ---

// Kinds of pcie_trox_entry_s; any other value: the data-link fabric aggregate.
constexpr uint32_t PCIE_TROX_KIND_EVENT = 0;  // a per-source event counter
constexpr uint32_t PCIE_TROX_KIND_MEXA = 1;   // the MEXA fabric aggregate

struct pcie_trox_entry_s {
    uint32_t source;   // counter block and clock domain, 0-11
    uint8_t sub_port;
    uint8_t event_id;  // within the source
    uint8_t rsvd0[10];
    uint64_t value;
    uint32_t kind;     // PCIE_TROX_KIND_*
    uint8_t overflow;  // non-zero: the counter wrapped
    uint8_t rsvd1[3];
};
static_assert(sizeof(pcie_trox_entry_s) == 32);
static_assert(offsetof(pcie_trox_entry_s, event_id) == 5);
static_assert(offsetof(pcie_trox_entry_s, value) == 16);
static_assert(offsetof(pcie_trox_entry_s, kind) == 24);
static_assert(offsetof(pcie_trox_entry_s, overflow) == 28);

constexpr uint32_t PCIE_TROX_ENTRY_MAX = 36;
struct pcie_trox_record_s {
    uint32_t count;  // the card's word; at most PCIE_TROX_ENTRY_MAX are read
    uint8_t rsvd[4];
    pcie_trox_entry_s entries[PCIE_TROX_ENTRY_MAX];
};
static_assert(sizeof(pcie_trox_record_s) == 1160);
static_assert(offsetof(pcie_trox_record_s, entries) == 8);

struct pcie_ltssm_entry_s {
    uint32_t duration_ns;
    uint32_t state;  // LTSSM state index
    uint32_t speed;  // link speed index
    uint32_t width;  // link width index
};
static_assert(sizeof(pcie_ltssm_entry_s) == 16);

constexpr uint32_t PCIE_LTSSM_ENTRY_MAX = 64;
struct pcie_ltssm_record_s {
    uint32_t count;  // the card's word; at most PCIE_LTSSM_ENTRY_MAX are read
    pcie_ltssm_entry_s entries[PCIE_LTSSM_ENTRY_MAX];
};
static_assert(sizeof(pcie_ltssm_record_s) == 1028);
static_assert(offsetof(pcie_ltssm_record_s, entries) == 4);

// Flow-control credits available.
struct pcie_credit_record_s {
    uint16_t pd;    // posted data
    uint16_t ph;    // posted header
    uint16_t npd;   // non-posted data
    uint16_t nph;   // non-posted header
    uint16_t cpld;  // completion data
    uint16_t cplh;  // completion header
};
static_assert(sizeof(pcie_credit_record_s) == 12);

// Trigger and poll carry no sdk status word; what their replies say is
// judged by the caller.
inline constexpr auto k_telemetry_trigger_msg = card_msg_declare<telemetry_dataset_req_s, telemetry_trigger_rsp_s>(
    JVX_EP_TELEMETRY, TELEMETRY_TRIGGER_OPCODE, "TELEMETRY_TRIGGER", "trigger telemetry",
    {.status_offset = CARD_MSG_NO_STATUS});
inline constexpr auto k_telemetry_poll_msg = card_msg_declare<telemetry_dataset_req_s, telemetry_poll_rsp_s>(
    JVX_EP_TELEMETRY, TELEMETRY_POLL_OPCODE, "TELEMETRY_POLL", "poll telemetry", {.status_offset = CARD_MSG_NO_STATUS});
inline constexpr auto k_telemetry_read_msg = card_msg_declare<telemetry_read_req_s, telemetry_read_rsp_s>(
    JVX_EP_TELEMETRY, TELEMETRY_READ_IMMEDIATE_RESULT_OPCODE, "TELEMETRY_READ_IMMEDIATE_RESULT", "read telemetry data");
