// Wire records of the card's QoS service (endpoint 21), little-endian as the
// host lays them out. The card emulator answers from the same records.
//
// Every per-port request carries the port's ifindex; the card answers every
// update with the status word alone (qos_status_rsp_s).
#pragma once

#include <cstddef>
#include <cstdint>

#include "cardmsg/card_msg.h"

constexpr uint32_t JVX_EP_QOS = 21;  // QoS service

constexpr uint32_t QOS_CAPABILITY_GET_OPCODE = 0x10000;
constexpr uint32_t QOS_DSCP_TO_PRIORITY_MAPPING_GET_OPCODE = 0x10001;
constexpr uint32_t QOS_DSCP_TO_PRIORITY_MAPPING_UPDATE_OPCODE = 0x10002;
constexpr uint32_t QOS_PCP_TO_PRIORITY_MAPPING_GET_OPCODE = 0x10003;
constexpr uint32_t QOS_PCP_TO_PRIORITY_MAPPING_UPDATE_OPCODE = 0x10004;
constexpr uint32_t QOS_CLASSIFICATION_TYPE_GET_OPCODE = 0x10005;
constexpr uint32_t QOS_CLASSIFICATION_TYPE_UPDATE_OPCODE = 0x10006;
constexpr uint32_t QOS_PRIORITY_SCHEDULING_GET_ALL_OPCODE = 0x10007;
constexpr uint32_t QOS_PRIORITY_SCHEDULING_UPDATE_OPCODE = 0x10008;
constexpr uint32_t QOS_PFC_CONFIG_GET_OPCODE = 0x10009;
constexpr uint32_t QOS_PFC_CONFIG_UPDATE_OPCODE = 0x1000a;
constexpr uint32_t QOS_HEADROOM_GET_OPCODE = 0x1000b;
constexpr uint32_t QOS_HEADROOM_UPDATE_OPCODE = 0x1000c;
constexpr uint32_t QOS_DSCP_TO_PURPOSE_MAPPING_GET_OPCODE = 0x1000f;
constexpr uint32_t QOS_DSCP_TO_PURPOSE_MAPPING_UPDATE_OPCODE = 0x10010;
constexpr uint32_t QOS_PRIORITY_GET_OPCODE = 0x10011;
constexpr uint32_t QOS_PRIORITY_PURPOSE_UPDATE_OPCODE = 0x10012;
constexpr uint32_t QOS_PRIORITY_OVERSUBSCRIPTION_UPDATE_OPCODE = 0x10013;
constexpr uint32_t QOS_PRIORITY_ALPHA_UPDATE_OPCODE = 0x10014;
constexpr uint32_t QOS_QUEUE_MAP_GET_OPCODE = 0x10015;
constexpr uint32_t QOS_RESET_OPCODE = 0x10016;
constexpr uint32_t QOS_PCP_TO_PURPOSE_MAPPING_GET_OPCODE = 0x10017;
constexpr uint32_t QOS_PCP_TO_PURPOSE_MAPPING_UPDATE_OPCODE = 0x10018;

// Room of the messages.
constexpr size_t QOS_MAX_PRIORITIES = 8;  // priorities 0 to 7
constexpr size_t QOS_MAX_DSCP = 64;       // DSCP code points 0 to 63
constexpr size_t QOS_MAX_PCP = 8;         // PCP code points 0 to 7
constexpr size_t QOS_QUEUE_MAP_MAX_QUEUES = 8;

// Classification type codes.
constexpr uint8_t QOS_CLASSIFICATION_DSCP = 1;
constexpr uint8_t QOS_CLASSIFICATION_PCP = 2;

// Scheduling type codes: DWRR (value: bandwidth share in percent), strict
// priority (value: rate limit).
constexpr uint8_t QOS_SCHED_DWRR = 1;
constexpr uint8_t QOS_SCHED_STRICT = 2;

// Purpose bits of the DSCP and PCP purpose maps; a PCP carries bits 0 to 3
// only. A priority's purpose byte knows bit 0 ("default") only.
constexpr uint8_t QOS_PURPOSE_RDMA_ACK = 0x01;
constexpr uint8_t QOS_PURPOSE_XCCL_CTS = 0x02;
constexpr uint8_t QOS_PURPOSE_DATA = 0x04;
constexpr uint8_t QOS_PURPOSE_RDMA_DROP = 0x08;
constexpr uint8_t QOS_PURPOSE_REXMIT_DATA = 0x10;
constexpr uint8_t QOS_DSCP_PURPOSE_MASK = 0x1f;
constexpr uint8_t QOS_PCP_PURPOSE_MASK = 0x0f;
constexpr uint8_t QOS_PRIORITY_PURPOSE_DEFAULT = 0x01;

// Queue-map block types.
constexpr uint8_t QOS_BLOCK_UPLINK = 0;  // packet buffer, or PF when uplink_kind is non-zero
constexpr uint8_t QOS_BLOCK_P4_INGRESS = 1;
constexpr uint8_t QOS_BLOCK_P4_EGRESS = 2;
constexpr uint8_t QOS_BLOCK_DMA = 3;

struct qos_status_rsp_s {
    uint32_t status;  // sdk::sdk_ret_t
};
static_assert(sizeof(qos_status_rsp_s) == 4);

// The request of every per-port read and of QOS_RESET.
struct qos_port_req_s {
    uint32_t ifindex;
};
static_assert(sizeof(qos_port_req_s) == 4);

// CAPABILITY_GET
struct qos_capability_get_req_s {
    uint8_t rsvd;  // 0
};
static_assert(sizeof(qos_capability_get_req_s) == 1);

struct qos_capability_get_rsp_s {
    uint32_t status;
    uint8_t max_priorities;
    uint8_t max_no_drop_priorities;
    uint8_t rsvd[2];
};
static_assert(sizeof(qos_capability_get_rsp_s) == 8);

// QOS_CLASSIFICATION_TYPE_GET / _UPDATE
struct qos_classification_type_get_rsp_s {
    uint32_t status;
    uint8_t type;  // QOS_CLASSIFICATION_*
    uint8_t rsvd[3];
};
static_assert(sizeof(qos_classification_type_get_rsp_s) == 8);

struct qos_classification_type_upd_req_s {
    uint32_t ifindex;
    uint8_t type;
    uint8_t rsvd[3];
};
static_assert(sizeof(qos_classification_type_upd_req_s) == 8);

// DSCP_TO_PRIORITY_MAPPING_GET / PCP_TO_PRIORITY_MAPPING_GET: a byte count,
// then the pairs right behind it.
struct qos_prio_map_pair_s {
    uint8_t value;  // DSCP or PCP code point
    uint8_t priority;
};
static_assert(sizeof(qos_prio_map_pair_s) == 2);

struct qos_dscp_to_prio_get_rsp_s {
    uint32_t status;
    uint8_t count;
    qos_prio_map_pair_s pairs[QOS_MAX_DSCP];
    uint8_t rsvd[3];
};
static_assert(sizeof(qos_dscp_to_prio_get_rsp_s) == 136);
static_assert(offsetof(qos_dscp_to_prio_get_rsp_s, pairs) == 5);

struct qos_pcp_to_prio_get_rsp_s {
    uint32_t status;
    uint8_t count;
    qos_prio_map_pair_s pairs[QOS_MAX_PCP];
    uint8_t rsvd[3];
};
static_assert(sizeof(qos_pcp_to_prio_get_rsp_s) == 24);

// DSCP_TO_PRIORITY_MAPPING_UPDATE / PCP_TO_PRIORITY_MAPPING_UPDATE: the
// listed code points all go to one priority.
struct qos_dscp_to_prio_upd_req_s {
    uint32_t ifindex;
    uint8_t count;
    uint8_t dscp[QOS_MAX_DSCP];
    uint8_t priority;
    uint8_t rsvd[2];
};
static_assert(sizeof(qos_dscp_to_prio_upd_req_s) == 72);
static_assert(offsetof(qos_dscp_to_prio_upd_req_s, priority) == 69);

struct qos_pcp_to_prio_upd_req_s {
    uint32_t ifindex;
    uint8_t count;
    uint8_t pcp[QOS_MAX_PCP];
    uint8_t priority;
    uint8_t rsvd[2];
};
static_assert(sizeof(qos_pcp_to_prio_upd_req_s) == 16);
static_assert(offsetof(qos_pcp_to_prio_upd_req_s, priority) == 13);

// PFC_CONFIG_GET / _UPDATE: one entry per no-drop priority, the priority in
// both of its first two bytes.
struct qos_pfc_entry_s {
    uint8_t priority;
    uint8_t priority_copy;
    uint8_t rsvd[14];
};
static_assert(sizeof(qos_pfc_entry_s) == 16);

struct qos_pfc_get_rsp_s {
    uint32_t status;
    uint32_t count;
    qos_pfc_entry_s entries[QOS_MAX_PRIORITIES];
};
static_assert(sizeof(qos_pfc_get_rsp_s) == 136);

// The one per-port request whose ifindex is not at offset 0.
struct qos_pfc_upd_req_s {
    uint8_t no_drop;  // non-zero: enable no-drop on the entries; 0: disable it
    uint8_t rsvd0[3];
    uint32_t ifindex;
    uint32_t count;
    uint8_t rsvd1[4];
    qos_pfc_entry_s entries[QOS_MAX_PRIORITIES];
};
static_assert(sizeof(qos_pfc_upd_req_s) == 144);
static_assert(offsetof(qos_pfc_upd_req_s, entries) == 16);

// HEADROOM_GET / _UPDATE
struct qos_headroom_get_rsp_s {
    uint32_t status;
    uint32_t headroom_size;  // bytes
    uint16_t cable_length;   // meters
    uint8_t rsvd[2];
};
static_assert(sizeof(qos_headroom_get_rsp_s) == 12);

struct qos_headroom_upd_req_s {
    uint32_t ifindex;
    uint32_t headroom_size;
    uint16_t cable_length;
    uint8_t rsvd[2];
};
static_assert(sizeof(qos_headroom_upd_req_s) == 12);

// PRIORITY_SCHEDULING_GET_ALL / PRIORITY_SCHEDULING_UPDATE
struct qos_sched_entry_s {
    uint8_t priority;
    uint8_t type;  // QOS_SCHED_*
    uint8_t rsvd[6];
    uint64_t value;
};
static_assert(sizeof(qos_sched_entry_s) == 16);

struct qos_sched_get_rsp_s {
    uint32_t status;
    uint32_t count;
    qos_sched_entry_s entries[QOS_MAX_PRIORITIES];
};
static_assert(sizeof(qos_sched_get_rsp_s) == 136);

struct qos_sched_upd_req_s {
    uint32_t ifindex;
    uint32_t count;
    qos_sched_entry_s entries[QOS_MAX_PRIORITIES];
};
static_assert(sizeof(qos_sched_upd_req_s) == 136);

// DSCP_TO_PURPOSE_MAPPING_GET / PCP_TO_PURPOSE_MAPPING_GET
struct qos_purpose_pair_s {
    uint8_t value;    // DSCP or PCP code point
    uint8_t purpose;  // QOS_PURPOSE_* bits
};
static_assert(sizeof(qos_purpose_pair_s) == 2);

struct qos_dscp_to_purpose_get_rsp_s {
    uint32_t status;
    uint32_t count;
    qos_purpose_pair_s pairs[QOS_MAX_DSCP];
};
static_assert(sizeof(qos_dscp_to_purpose_get_rsp_s) == 136);

struct qos_pcp_to_purpose_get_rsp_s {
    uint32_t status;
    uint32_t count;
    qos_purpose_pair_s pairs[QOS_MAX_PCP];
};
static_assert(sizeof(qos_pcp_to_purpose_get_rsp_s) == 24);

// DSCP_TO_PURPOSE_MAPPING_UPDATE, PCP_TO_PURPOSE_MAPPING_UPDATE,
// PRIORITY_PURPOSE_UPDATE and PRIORITY_OVERSUBSCRIPTION_UPDATE: one key
// (code point or priority) and one value byte (purpose bits or flag).
struct qos_key_value_upd_req_s {
    uint32_t ifindex;
    uint8_t key;
    uint8_t value;
    uint8_t rsvd[2];
};
static_assert(sizeof(qos_key_value_upd_req_s) == 8);

// PRIORITY_GET
constexpr uint8_t QOS_PRIORITY_ALL = 255;

struct qos_priority_get_req_s {
    uint32_t ifindex;
    uint8_t priority;  // 0 to 7, or QOS_PRIORITY_ALL
    uint8_t rsvd[3];
};
static_assert(sizeof(qos_priority_get_req_s) == 8);

// Per-priority packet-buffer settings; the API hands the same layout out.
struct qos_priority_entry_s {
    uint8_t priority;
    uint8_t purpose;         // QOS_PRIORITY_PURPOSE_DEFAULT
    uint8_t oversubscribed;  // 0 no, else yes
    uint8_t rsvd0;
    uint32_t max_threshold;  // KB
    uint8_t alpha;
    uint8_t extra;  // card-defined, carried as received
    uint8_t rsvd1[2];
};
static_assert(sizeof(qos_priority_entry_s) == 12);

struct qos_priority_get_rsp_s {
    uint32_t status;
    uint32_t count;
    qos_priority_entry_s entries[QOS_MAX_PRIORITIES];
};
static_assert(sizeof(qos_priority_get_rsp_s) == 104);

// PRIORITY_ALPHA_UPDATE: 255 and 0xffffffff leave the alpha or the threshold
// as it is.
constexpr uint8_t QOS_ALPHA_UNCHANGED = 255;
constexpr uint32_t QOS_THRESHOLD_UNCHANGED = 0xffffffffu;

struct qos_alpha_upd_req_s {
    uint32_t ifindex;
    uint8_t priority;
    uint8_t alpha;
    uint8_t rsvd[2];
    uint32_t max_threshold;  // KB
};
static_assert(sizeof(qos_alpha_upd_req_s) == 12);

// QOS_QUEUE_MAP_GET: per priority, the input and output queue of each block
// of the data path. The request is qos_port_req_s.
struct qos_queue_map_entry_s {
    uint8_t block_type;   // QOS_BLOCK_*
    uint8_t uplink_kind;  // QOS_BLOCK_UPLINK only: non-zero PF, zero packet buffer
    uint8_t input_queue;
    uint8_t output_queue;
};
static_assert(sizeof(qos_queue_map_entry_s) == 4);

struct qos_queue_map_priority_s {
    uint8_t priority;
    uint8_t count;
    qos_queue_map_entry_s queues[QOS_QUEUE_MAP_MAX_QUEUES];
};
static_assert(sizeof(qos_queue_map_priority_s) == 34);

union zipc_qos_queue_map_get_msg_u {
    struct {
        uint32_t status;
        uint32_t count;
        qos_queue_map_priority_s entries[QOS_MAX_PRIORITIES];
    } rsp;
};
static_assert(sizeof(zipc_qos_queue_map_get_msg_u) == 280);
static_assert(offsetof(zipc_qos_queue_map_get_msg_u, rsp.entries) == 8);

// Messages.
inline constexpr auto k_qos_capability_get_msg = card_msg_declare<qos_capability_get_req_s, qos_capability_get_rsp_s>(
    JVX_EP_QOS, QOS_CAPABILITY_GET_OPCODE, "CAPABILITY_GET", "get QoS capability");
inline constexpr auto k_qos_classification_type_get_msg =
    card_msg_declare<qos_port_req_s, qos_classification_type_get_rsp_s>(
        JVX_EP_QOS, QOS_CLASSIFICATION_TYPE_GET_OPCODE, "QOS_CLASSIFICATION_TYPE_GET", "get QoS classification type");
inline constexpr auto k_qos_dscp_to_prio_get_msg = card_msg_declare<qos_port_req_s, qos_dscp_to_prio_get_rsp_s>(
    JVX_EP_QOS, QOS_DSCP_TO_PRIORITY_MAPPING_GET_OPCODE, "DSCP_TO_PRIORITY_MAPPING_GET", "get DSCP to priority");
inline constexpr auto k_qos_pcp_to_prio_get_msg = card_msg_declare<qos_port_req_s, qos_pcp_to_prio_get_rsp_s>(
    JVX_EP_QOS, QOS_PCP_TO_PRIORITY_MAPPING_GET_OPCODE, "PCP_TO_PRIORITY_MAPPING_GET", "get PCP to priority");
inline constexpr auto k_qos_pfc_get_msg = card_msg_declare<qos_port_req_s, qos_pfc_get_rsp_s>(
    JVX_EP_QOS, QOS_PFC_CONFIG_GET_OPCODE, "PFC_CONFIG_GET", "get PFC config");
inline constexpr auto k_qos_headroom_get_msg = card_msg_declare<qos_port_req_s, qos_headroom_get_rsp_s>(
    JVX_EP_QOS, QOS_HEADROOM_GET_OPCODE, "HEADROOM_GET", "get headroom config");
inline constexpr auto k_qos_sched_get_msg = card_msg_declare<qos_port_req_s, qos_sched_get_rsp_s>(
    JVX_EP_QOS, QOS_PRIORITY_SCHEDULING_GET_ALL_OPCODE, "PRIORITY_SCHEDULING_GET_ALL", "get priority scheduling config");
inline constexpr auto k_qos_dscp_to_purpose_get_msg = card_msg_declare<qos_port_req_s, qos_dscp_to_purpose_get_rsp_s>(
    JVX_EP_QOS, QOS_DSCP_TO_PURPOSE_MAPPING_GET_OPCODE, "DSCP_TO_PURPOSE_MAPPING_GET", "get DSCP to purpose");
inline constexpr auto k_qos_pcp_to_purpose_get_msg = card_msg_declare<qos_port_req_s, qos_pcp_to_purpose_get_rsp_s>(
    JVX_EP_QOS, QOS_PCP_TO_PURPOSE_MAPPING_GET_OPCODE, "PCP_TO_PURPOSE_MAPPING_GET", "get PCP to purpose");
inline constexpr auto k_qos_priority_get_msg = card_msg_declare<qos_priority_get_req_s, qos_priority_get_rsp_s>(
    JVX_EP_QOS, QOS_PRIORITY_GET_OPCODE, "PRIORITY_GET", "get priority");
inline constexpr auto k_qos_reset_msg =
    card_msg_declare<qos_port_req_s, qos_status_rsp_s>(JVX_EP_QOS, QOS_RESET_OPCODE, "QOS_RESET", "reset QoS rest");
inline constexpr auto k_qos_queue_map_get_msg = card_msg_declare<qos_port_req_s, zipc_qos_queue_map_get_msg_u>(
    JVX_EP_QOS, QOS_QUEUE_MAP_GET_OPCODE, "QOS_QUEUE_MAP_GET", "get queue-map get");
inline constexpr auto k_qos_classification_type_upd_msg =
    card_msg_declare<qos_classification_type_upd_req_s, qos_status_rsp_s>(
        JVX_EP_QOS, QOS_CLASSIFICATION_TYPE_UPDATE_OPCODE, "QOS_CLASSIFICATION_TYPE_UPDATE",
        "update QoS classification type");
inline constexpr auto k_qos_dscp_to_prio_upd_msg = card_msg_declare<qos_dscp_to_prio_upd_req_s, qos_status_rsp_s>(
    JVX_EP_QOS, QOS_DSCP_TO_PRIORITY_MAPPING_UPDATE_OPCODE, "DSCP_TO_PRIORITY_MAPPING_UPDATE", "update DSCP to priority");
inline constexpr auto k_qos_pcp_to_prio_upd_msg = card_msg_declare<qos_pcp_to_prio_upd_req_s, qos_status_rsp_s>(
    JVX_EP_QOS, QOS_PCP_TO_PRIORITY_MAPPING_UPDATE_OPCODE, "PCP_TO_PRIORITY_MAPPING_UPDATE", "update PCP to priority");
inline constexpr auto k_qos_pfc_upd_msg = card_msg_declare<qos_pfc_upd_req_s, qos_status_rsp_s>(
    JVX_EP_QOS, QOS_PFC_CONFIG_UPDATE_OPCODE, "PFC_CONFIG_UPDATE", "update PFC config");
inline constexpr auto k_qos_sched_upd_msg = card_msg_declare<qos_sched_upd_req_s, qos_status_rsp_s>(
    JVX_EP_QOS, QOS_PRIORITY_SCHEDULING_UPDATE_OPCODE, "PRIORITY_SCHEDULING_UPDATE", "update priority scheduling config");
inline constexpr auto k_qos_headroom_upd_msg = card_msg_declare<qos_headroom_upd_req_s, qos_status_rsp_s>(
    JVX_EP_QOS, QOS_HEADROOM_UPDATE_OPCODE, "HEADROOM_UPDATE", "update headroom config");
inline constexpr auto k_qos_dscp_to_purpose_upd_msg = card_msg_declare<qos_key_value_upd_req_s, qos_status_rsp_s>(
    JVX_EP_QOS, QOS_DSCP_TO_PURPOSE_MAPPING_UPDATE_OPCODE, "DSCP_TO_PURPOSE_MAPPING_UPDATE", "update DSCP to purpose");
inline constexpr auto k_qos_pcp_to_purpose_upd_msg = card_msg_declare<qos_key_value_upd_req_s, qos_status_rsp_s>(
    JVX_EP_QOS, QOS_PCP_TO_PURPOSE_MAPPING_UPDATE_OPCODE, "PCP_TO_PURPOSE_MAPPING_UPDATE", "update PCP to purpose");
inline constexpr auto k_qos_priority_purpose_upd_msg = card_msg_declare<qos_key_value_upd_req_s, qos_status_rsp_s>(
    JVX_EP_QOS, QOS_PRIORITY_PURPOSE_UPDATE_OPCODE, "PRIORITY_PURPOSE_UPDATE", "update  priority purpose");
inline constexpr auto k_qos_oversubscription_upd_msg = card_msg_declare<qos_key_value_upd_req_s, qos_status_rsp_s>(
    JVX_EP_QOS, QOS_PRIORITY_OVERSUBSCRIPTION_UPDATE_OPCODE, "PRIORITY_OVERSUBSCRIPTION_UPDATE",
    "update priority oversubscribe");
inline constexpr auto k_qos_alpha_upd_msg = card_msg_declare<qos_alpha_upd_req_s, qos_status_rsp_s>(
    JVX_EP_QOS, QOS_PRIORITY_ALPHA_UPDATE_OPCODE, "PRIORITY_ALPHA_UPDATE", "update priority alpha");
