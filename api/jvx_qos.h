// QoS of a card and of its ports, through the card's QoS service: the card's
// capability; per port the classification type, the DSCP and PCP priority
// maps, the no-drop (PFC) priorities, headroom, scheduling, the DSCP and PCP
// purpose maps and the per-priority packet-buffer settings; their updates;
// and the reset of a port's QoS configuration.
//
// Every operation validates and completes the request's handle, turns the
// port UUID into the port's ifindex ("ERROR - Invalid port uuid <text>", 11),
// checks its input before it sends anything, and fills the response only on
// success. Failure texts carry the card prefix of jvx_card_error_msg.
#pragma once

#include <cstdint>
#include <string>

#include "api/jvx_card_handle.h"
#include "api/jvx_status.h"
#include "cardmsg/jvx_qos_msg.h"
#include "sdk/include/sdk/sdk_ret.h"

// Classification type of a port as reads report it: 1 DSCP, 2 PCP, 0 other.
enum jvx_qos_classification_type_e : uint32_t {
    JVX_QOS_CLASSIFICATION_NONE = 0,
    JVX_QOS_CLASSIFICATION_DSCP = QOS_CLASSIFICATION_DSCP,
    JVX_QOS_CLASSIFICATION_PCP = QOS_CLASSIFICATION_PCP,
};

// Scheduling type of a priority: DWRR (value: bandwidth share in percent) or
// strict priority (value: rate limit in Gbps).
enum jvx_qos_sched_type_e : uint32_t {
    JVX_QOS_SCHED_DWRR = QOS_SCHED_DWRR,
    JVX_QOS_SCHED_STRICT = QOS_SCHED_STRICT,
};

struct jvx_qos_prio_map_pair_s {
    uint8_t value;  // DSCP or PCP code point
    uint8_t priority;
};

struct jvx_qos_purpose_pair_s {
    uint8_t value;    // DSCP or PCP code point
    uint8_t purpose;  // QOS_PURPOSE_* bits
};

struct jvx_qos_pfc_prio_s {
    uint8_t priority;
    uint8_t priority_copy;  // the card repeats the priority; not read on update
};

struct jvx_qos_sched_entry_s {
    uint8_t priority;
    uint32_t type;  // jvx_qos_sched_type_e
    uint64_t value;
};

// Per-priority packet-buffer settings, in the card's own layout.
using jvx_qos_priority_entry_s = qos_priority_entry_s;

// ---- reads ----

struct jvx_qos_capability_get_req_s {
    jvx_card_handle_s handle;
};
struct jvx_qos_capability_get_rsp_s {
    std::string error;
    uint8_t max_priorities = 0;
    uint8_t max_no_drop_priorities = 0;
};

struct jvx_qos_classification_type_get_req_s {
    jvx_card_handle_s handle;
    std::string port_uuid;
};
struct jvx_qos_classification_type_get_rsp_s {
    std::string error;
    uint32_t classification_type = 0;  // jvx_qos_classification_type_e
};

struct jvx_dscp_to_prio_mapping_get_req_s {
    jvx_card_handle_s handle;
    std::string port_uuid;
};
struct jvx_dscp_to_prio_mapping_get_rsp_s {
    std::string error;
    uint8_t count = 0;
    jvx_qos_prio_map_pair_s pairs[QOS_MAX_DSCP] = {};
};

struct jvx_pcp_to_prio_mapping_get_req_s {
    jvx_card_handle_s handle;
    std::string port_uuid;
};
struct jvx_pcp_to_prio_mapping_get_rsp_s {
    std::string error;
    uint8_t count = 0;
    jvx_qos_prio_map_pair_s pairs[QOS_MAX_PCP] = {};
};

struct jvx_qos_pfc_priority_get_req_s {
    jvx_card_handle_s handle;
    std::string port_uuid;
};
struct jvx_qos_pfc_priority_get_rsp_s {
    std::string error;
    uint8_t count = 0;  // no-drop priorities
    jvx_qos_pfc_prio_s priorities[QOS_MAX_PRIORITIES] = {};
};

struct jvx_qos_headroom_get_req_s {
    jvx_card_handle_s handle;
    std::string port_uuid;
};
struct jvx_qos_headroom_get_rsp_s {
    std::string error;
    uint32_t headroom_size = 0;  // bytes
    uint16_t cable_length = 0;   // meters
};

struct jvx_qos_priority_scheduling_get_req_s {
    jvx_card_handle_s handle;
    std::string port_uuid;
};
struct jvx_qos_priority_scheduling_get_rsp_s {
    std::string error;
    uint8_t count = 0;
    jvx_qos_sched_entry_s entries[QOS_MAX_PRIORITIES] = {};
};

struct jvx_dscp_to_purpose_get_req_s {
    jvx_card_handle_s handle;
    std::string port_uuid;
};
struct jvx_dscp_to_purpose_get_rsp_s {
    std::string error;
    uint8_t count = 0;
    jvx_qos_purpose_pair_s pairs[QOS_MAX_DSCP] = {};  // purpose bits 0-4
};

struct jvx_pcp_to_purpose_get_req_s {
    jvx_card_handle_s handle;
    std::string port_uuid;
};
struct jvx_pcp_to_purpose_get_rsp_s {
    std::string error;
    uint8_t count = 0;
    jvx_qos_purpose_pair_s pairs[QOS_MAX_PCP] = {};  // purpose bits 0-3
};

struct jvx_priority_get_req_s {
    jvx_card_handle_s handle;
    std::string port_uuid;
    uint8_t priority = QOS_PRIORITY_ALL;  // 0 to 7, or QOS_PRIORITY_ALL
};
// For one priority p only entries[p] is filled; count is the card's in both
// cases.
struct jvx_priority_get_rsp_s {
    std::string error;
    uint8_t count = 0;
    jvx_qos_priority_entry_s entries[QOS_MAX_PRIORITIES] = {};
};

struct jvx_qos_reset_req_s {
    jvx_card_handle_s handle;
    std::string port_uuid;
};
struct jvx_qos_reset_rsp_s {
    std::string error;
};

// Counts the card reports are limited to the room of the response.
jvx_status_e jvx_qos_capability_get(jvx_qos_capability_get_req_s* req, jvx_qos_capability_get_rsp_s* rsp);
jvx_status_e jvx_qos_classification_type_get(jvx_qos_classification_type_get_req_s* req,
                                             jvx_qos_classification_type_get_rsp_s* rsp);
jvx_status_e jvx_dscp_to_prio_mapping_get(jvx_dscp_to_prio_mapping_get_req_s* req,
                                          jvx_dscp_to_prio_mapping_get_rsp_s* rsp);
jvx_status_e jvx_pcp_to_prio_mapping_get(jvx_pcp_to_prio_mapping_get_req_s* req,
                                         jvx_pcp_to_prio_mapping_get_rsp_s* rsp);
jvx_status_e jvx_qos_pfc_priority_get(jvx_qos_pfc_priority_get_req_s* req, jvx_qos_pfc_priority_get_rsp_s* rsp);
jvx_status_e jvx_qos_headroom_get(jvx_qos_headroom_get_req_s* req, jvx_qos_headroom_get_rsp_s* rsp);
jvx_status_e jvx_qos_priority_scheduling_get(jvx_qos_priority_scheduling_get_req_s* req,
                                             jvx_qos_priority_scheduling_get_rsp_s* rsp);
jvx_status_e jvx_dscp_to_purpose_get(jvx_dscp_to_purpose_get_req_s* req, jvx_dscp_to_purpose_get_rsp_s* rsp);
jvx_status_e jvx_pcp_to_purpose_get(jvx_pcp_to_purpose_get_req_s* req, jvx_pcp_to_purpose_get_rsp_s* rsp);
// A priority other than 0 to 7 and QOS_PRIORITY_ALL is refused with 11.
jvx_status_e jvx_priority_get(jvx_priority_get_req_s* req, jvx_priority_get_rsp_s* rsp);
// Back to the card's default QoS configuration for the port.
jvx_status_e jvx_qos_reset(jvx_qos_reset_req_s* req, jvx_qos_reset_rsp_s* rsp);

// ---- updates ----

struct jvx_qos_classification_type_upd_req_s {
    jvx_card_handle_s handle;
    std::string port_uuid;
    uint32_t classification_type = 0;  // 1 DSCP, 2 PCP
};
struct jvx_qos_classification_type_upd_rsp_s {
    std::string error;
};

// The first count code points all go to one priority.
struct jvx_dscp_to_prio_mapping_upd_req_s {
    jvx_card_handle_s handle;
    std::string port_uuid;
    uint8_t count = 0;  // 1 to 64
    uint8_t dscp[QOS_MAX_DSCP] = {};
    uint8_t priority = 0;
};
struct jvx_dscp_to_prio_mapping_upd_rsp_s {
    std::string error;
};

struct jvx_pcp_to_prio_mapping_upd_req_s {
    jvx_card_handle_s handle;
    std::string port_uuid;
    uint8_t count = 0;  // 1 to 8
    uint8_t pcp[QOS_MAX_PCP] = {};
    uint8_t priority = 0;
};
struct jvx_pcp_to_prio_mapping_upd_rsp_s {
    std::string error;
};

// Enables (no_drop non-zero) or disables no-drop on the listed priorities;
// the others keep their setting.
struct jvx_qos_pfc_priority_upd_req_s {
    jvx_card_handle_s handle;
    std::string port_uuid;
    uint8_t no_drop = 0;
    uint8_t count = 0;  // at most 8
    jvx_qos_pfc_prio_s priorities[QOS_MAX_PRIORITIES] = {};
};
struct jvx_qos_pfc_priority_upd_rsp_s {
    std::string error;
};

struct jvx_qos_priority_scheduling_upd_req_s {
    jvx_card_handle_s handle;
    std::string port_uuid;
    uint8_t count = 0;  // at most the card's number of priorities, and 8
    jvx_qos_sched_entry_s entries[QOS_MAX_PRIORITIES] = {};
};
struct jvx_qos_priority_scheduling_upd_rsp_s {
    std::string error;
};

struct jvx_qos_headroom_upd_req_s {
    jvx_card_handle_s handle;
    std::string port_uuid;
    uint32_t headroom_size = 0;  // bytes
    uint16_t cable_length = 0;   // meters
};
struct jvx_qos_headroom_upd_rsp_s {
    std::string error;
};

struct jvx_dscp_to_purpose_upd_req_s {
    jvx_card_handle_s handle;
    std::string port_uuid;
    uint8_t dscp = 0;
    uint8_t purpose = 0;  // QOS_PURPOSE_* bits 0-4
};
struct jvx_dscp_to_purpose_upd_rsp_s {
    std::string error;
};

struct jvx_pcp_to_purpose_upd_req_s {
    jvx_card_handle_s handle;
    std::string port_uuid;
    uint8_t pcp = 0;
    uint8_t purpose = 0;  // QOS_PURPOSE_* bits 0-3
};
struct jvx_pcp_to_purpose_upd_rsp_s {
    std::string error;
};

struct jvx_priority_purpose_upd_req_s {
    jvx_card_handle_s handle;
    std::string port_uuid;
    uint8_t priority = 0;
    uint8_t purpose = 0;  // QOS_PRIORITY_PURPOSE_DEFAULT or 0
};
struct jvx_priority_purpose_upd_rsp_s {
    std::string error;
};

struct jvx_priority_oversubscription_upd_req_s {
    jvx_card_handle_s handle;
    std::string port_uuid;
    uint8_t priority = 0;
    uint8_t oversubscribe = 0;  // 1 allow, 0 do not
};
struct jvx_priority_oversubscription_upd_rsp_s {
    std::string error;
};

struct jvx_priority_alpha_upd_req_s {
    jvx_card_handle_s handle;
    std::string port_uuid;
    uint8_t priority = 0;
    uint8_t alpha = QOS_ALPHA_UNCHANGED;
    uint32_t max_threshold = QOS_THRESHOLD_UNCHANGED;  // KB
};
struct jvx_priority_alpha_upd_rsp_s {
    std::string error;
};

// Priorities above 7 are refused with 11 ("ERROR - Invalid priority <p>
// specified") before the card is contacted.
jvx_status_e jvx_qos_classification_type_update(jvx_qos_classification_type_upd_req_s* req,
                                                jvx_qos_classification_type_upd_rsp_s* rsp);
// Needs the port to classify by DSCP (PCP for the PCP map).
jvx_status_e jvx_dscp_to_prio_mapping_update(jvx_dscp_to_prio_mapping_upd_req_s* req,
                                             jvx_dscp_to_prio_mapping_upd_rsp_s* rsp);
jvx_status_e jvx_pcp_to_prio_mapping_update(jvx_pcp_to_prio_mapping_upd_req_s* req,
                                            jvx_pcp_to_prio_mapping_upd_rsp_s* rsp);
// Enabling is refused when the port would end up with more no-drop
// priorities than the card supports.
jvx_status_e jvx_qos_pfc_priority_update(jvx_qos_pfc_priority_upd_req_s* req, jvx_qos_pfc_priority_upd_rsp_s* rsp);
jvx_status_e jvx_qos_priority_scheduling_update(jvx_qos_priority_scheduling_upd_req_s* req,
                                                jvx_qos_priority_scheduling_upd_rsp_s* rsp);
jvx_status_e jvx_qos_headroom_update(jvx_qos_headroom_upd_req_s* req, jvx_qos_headroom_upd_rsp_s* rsp);
jvx_status_e jvx_dscp_to_purpose_update(jvx_dscp_to_purpose_upd_req_s* req, jvx_dscp_to_purpose_upd_rsp_s* rsp);
jvx_status_e jvx_pcp_to_purpose_update(jvx_pcp_to_purpose_upd_req_s* req, jvx_pcp_to_purpose_upd_rsp_s* rsp);
jvx_status_e jvx_priority_purpose_update(jvx_priority_purpose_upd_req_s* req, jvx_priority_purpose_upd_rsp_s* rsp);
jvx_status_e jvx_priority_oversubscription_update(jvx_priority_oversubscription_upd_req_s* req,
                                                  jvx_priority_oversubscription_upd_rsp_s* rsp);
// Alpha and threshold are checked against the sdk::qos bounds unless they
// hold their "unchanged" values.
jvx_status_e jvx_priority_alpha_update(jvx_priority_alpha_upd_req_s* req, jvx_priority_alpha_upd_rsp_s* rsp);

namespace sdk::qos {

// Packet-buffer alpha 0 to 7; maximum threshold 64 to 10240 KB.
sdk_ret_t sdk_qos_get_min_max_alpha_value(uint8_t& min, uint8_t& max);
sdk_ret_t sdk_qos_get_min_max_threshold_value(uint32_t& min, uint32_t& max);

}  // namespace sdk::qos
