// Wire records of the card's PCIe messages: the ATS setting (PCIe service),
// the ATS entry table (LIF service) and the PCIe up monitor (device service).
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
