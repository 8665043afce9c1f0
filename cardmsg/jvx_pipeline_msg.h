// Wire records of the card's pipeline service: the multiplane status and the
// paged reads of the pipeline's internal tables.
// Little-endian as the host lays them out; the card emulator answers from the
// same records.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cardmsg/card_msg.h"

constexpr uint32_t JVX_EP_PIPELINE = 24;  // pipeline service

// On JVX_EP_PIPELINE.
constexpr uint32_t MULTIPLANE_BMP_UPDATE_OPCODE = 0x10012;
constexpr uint32_t MULTIPLANE_BMP_GET_OPCODE = 0x10013;
constexpr uint32_t RSS_INDIR_TABLE_GET_OPCODE = 0x10018;
constexpr uint32_t DECODE_ROCE_OPCODE_TABLE_GET_OPCODE = 0x10022;
constexpr uint32_t CHECKSUM_TABLE_GET_OPCODE = 0x10023;

// The multiplane status word: plane status bitmap in bits 0-7 (bit n for
// plane n), epoch in bits 8-15.
struct multiplane_bmp_get_req_s {
    uint8_t rsvd;  // 0
};
static_assert(sizeof(multiplane_bmp_get_req_s) == 1);

struct multiplane_bmp_get_rsp_s {
    uint32_t status;  // sdk::sdk_ret_t
    uint16_t bmp;
    uint16_t rsvd;
};
static_assert(sizeof(multiplane_bmp_get_rsp_s) == 8);
static_assert(offsetof(multiplane_bmp_get_rsp_s, bmp) == 4);

struct multiplane_bmp_update_req_s {
    uint16_t bmp;
};
static_assert(sizeof(multiplane_bmp_update_req_s) == 2);

// The status word alone.
struct pipeline_status_rsp_s {
    uint32_t status;
};
static_assert(sizeof(pipeline_status_rsp_s) == 4);

// Messages.
inline constexpr auto k_multiplane_bmp_get_msg = card_msg_declare<multiplane_bmp_get_req_s, multiplane_bmp_get_rsp_s>(
    JVX_EP_PIPELINE, MULTIPLANE_BMP_GET_OPCODE, "MULTIPLANE_BMP_GET", "show Multiplane Bmp");
inline constexpr auto k_multiplane_bmp_update_msg = card_msg_declare<multiplane_bmp_update_req_s, pipeline_status_rsp_s>(
    JVX_EP_PIPELINE, MULTIPLANE_BMP_UPDATE_OPCODE, "MULTIPLANE_BMP_UPDATE", "update Multiplane bmp");

// --- the pipeline's internal tables, read in pages ---
//
// A table read asks for the page that starts at an index; the reply carries
// the status word, the index the next request should start at, how many
// entries of the page are used, then the page's entries packed, each as the
// card lays it out (no padding between or inside them).

struct pipeline_table_req_s {
    uint32_t start;  // index of the page's first entry
};
static_assert(sizeof(pipeline_table_req_s) == 4);

// The head every page reply begins with.
struct pipeline_table_head_s {
    uint32_t status;  // sdk::sdk_ret_t
    uint32_t next;    // where the following request starts; what ends the table is the table's own
    uint32_t count;   // entries used, at most the page's capacity
};
static_assert(sizeof(pipeline_table_head_s) == 12);

// One page: the head, then Cap entries of Entry.
template <class Entry, size_t Cap>
struct pipeline_table_rsp_s {
    using entry_type = Entry;
    static constexpr size_t capacity = Cap;
    pipeline_table_head_s head;
    Entry entries[Cap];
};

#pragma pack(push, 1)

// How the pipeline decodes one BTH opcode byte.
struct decode_roce_opcode_entry_s {
    uint32_t index;      // the BTH opcode byte: service in bits 5-7, opcode in bits 0-4
    uint8_t rsvd;
    uint8_t qtype;       // 3 SQ (requester), 4 RQ (responder)
    uint8_t hdr_len;     // RoCE header bytes: BTH and extended headers
    uint16_t flags;      // per-opcode RDMA flags, by queue type
    uint8_t ow_en;       // overwrite enable: non-zero yes
    uint8_t out_queue;
};
static_assert(sizeof(decode_roce_opcode_entry_s) == 11);
static_assert(offsetof(decode_roce_opcode_entry_s, flags) == 7);
static_assert(offsetof(decode_roce_opcode_entry_s, out_queue) == 10);

// One entry of the checksum TCAM: the headers it matches, the checksums it updates.
struct checksum_entry_s {
    uint32_t index;
    uint8_t key;        // one bit per header
    uint8_t key_qual;   // bit 0: key bit 4 (outer UDP) counts
    uint8_t action;     // the checksums to update
};
static_assert(sizeof(checksum_entry_s) == 7);

// One RSS indirection entry of a LIF.
struct rss_indir_entry_s {
    uint32_t lif_id;    // hardware LIF id
    uint8_t indir_idx;  // 0-127 within the LIF
    uint8_t enable;     // non-zero: enabled
    uint8_t qid;
};
static_assert(sizeof(rss_indir_entry_s) == 7);

#pragma pack(pop)

using decode_roce_opcode_rsp_s = pipeline_table_rsp_s<decode_roce_opcode_entry_s, 32>;
static_assert(sizeof(decode_roce_opcode_rsp_s) == 364);
using checksum_rsp_s = pipeline_table_rsp_s<checksum_entry_s, 32>;
static_assert(sizeof(checksum_rsp_s) == 236);
using rss_indir_rsp_s = pipeline_table_rsp_s<rss_indir_entry_s, 64>;
static_assert(sizeof(rss_indir_rsp_s) == 460);
static_assert(offsetof(rss_indir_rsp_s, entries) == 12);

// The end of an end-marked table: the next index of its last page.
constexpr uint32_t PIPELINE_TABLE_END = 0xFFFFFFFF;
// The RSS indirection table's index space (2048 LIFs of 128 entries): a next
// index above it ends the table.
constexpr uint32_t RSS_INDIR_TABLE_LAST = 0x3FFFF;

inline constexpr auto k_decode_roce_opcode_table_get_msg =
    card_msg_declare<pipeline_table_req_s, decode_roce_opcode_rsp_s>(
        JVX_EP_PIPELINE, DECODE_ROCE_OPCODE_TABLE_GET_OPCODE, "IPC_MSG_OPCODE_DECODE_ROCE_OPCODE_TABLE_GET",
        "get decode_roce_opcode table get");
inline constexpr auto k_checksum_table_get_msg = card_msg_declare<pipeline_table_req_s, checksum_rsp_s>(
    JVX_EP_PIPELINE, CHECKSUM_TABLE_GET_OPCODE, "IPC_MSG_OPCODE_CHECKSUM_TABLE_GET", "get checksum table get");
inline constexpr auto k_rss_indir_table_get_msg = card_msg_declare<pipeline_table_req_s, rss_indir_rsp_s>(
    JVX_EP_PIPELINE, RSS_INDIR_TABLE_GET_OPCODE, "IPC_MSG_OPCODE_RSS_INDIR_TABLE_GET", "get RSS indir table get");

// --- the tables read in two passes or row by row: RSS parameters, LIF
// properties both ways, NACL, MAC/VLAN filter ---

constexpr uint32_t MAC_VLAN_FILTER_TABLE_GET_OPCODE = 0x1000e;
constexpr uint32_t MAC_VLAN_FILTER_TABLE_GET_ALL_OPCODE = 0x1000f;
constexpr uint32_t NACL_TABLE_GET_OPCODE = 0x10014;
constexpr uint32_t LIF_PROPERTIES_H2S_TABLE_GET_OPCODE = 0x10015;
constexpr uint32_t LIF_PROPERTIES_S2H_TABLE_GET_OPCODE = 0x10016;
constexpr uint32_t RSS_PARAMS_TABLE_GET_OPCODE = 0x10017;

// A page of a table the card returns twice over the same indexes, told apart
// by the pass byte.
struct pipeline_table_pass_req_s {
    uint32_t start;  // index of the page's first entry
    uint8_t pass;    // 0 the first pass, 1 the second
    uint8_t rsvd[3];
};
static_assert(sizeof(pipeline_table_pass_req_s) == 8);
static_assert(offsetof(pipeline_table_pass_req_s, pass) == 4);

// The last index of each two-pass table: a next index above it ends a pass.
constexpr uint32_t RSS_PARAMS_TABLE_LAST = 1023;
constexpr uint32_t LIF_PROPERTIES_S2H_TABLE_LAST = 15;
constexpr uint32_t NACL_TABLE_LAST = 31;
// Rows of the host-to-switch LIF properties table, read one by one.
constexpr uint32_t LIF_PROPERTIES_H2S_TABLE_ROWS = 16;
// Entries of the MAC/VLAN filter table; the walk's last page names it as its next index.
constexpr uint32_t MAC_VLAN_FILTER_TABLE_SIZE = 1024;

#pragma pack(push, 1)

// RSS parameters of one index and direction.
struct rss_params_entry_s {
    uint32_t index;
    uint8_t dir;        // 0 egress, any other ingress
    uint8_t hash_type;  // bit 0 IPv4, 1 IPv4-TCP, 2 IPv4-UDP, 3 IPv6, 4 IPv6-TCP, 5 IPv6-UDP
    uint8_t app_type;
    uint8_t key[40];    // the RSS hash key, in order
};
static_assert(sizeof(rss_params_entry_s) == 47);
static_assert(offsetof(rss_params_entry_s, key) == 7);

// One switch-to-host LIF properties row.
struct lif_properties_s2h_entry_s {
    uint32_t index;
    uint8_t dir;  // 0 egress, any other ingress
    uint8_t valid;
    uint8_t strip_vlan;
    uint8_t vlan_tunnel;
};
static_assert(sizeof(lif_properties_s2h_entry_s) == 8);

// One host-to-switch LIF properties row.
struct lif_properties_h2s_entry_s {
    uint32_t index;
    uint8_t uplink;
    uint16_t vlan;  // unaligned
    uint8_t is_dot1ad;
    uint8_t valid;
    uint8_t pcp;
    uint8_t mac[6];  // least significant byte first
    uint8_t spoof_chk_en;
};
static_assert(sizeof(lif_properties_h2s_entry_s) == 17);
static_assert(offsetof(lif_properties_h2s_entry_s, mac) == 10);

// One NACL entry as the card sends it: the common bytes, then a body laid out
// by the direction (nacl_ingress_body_s or nacl_egress_body_s).
struct nacl_wire_entry_s {
    uint32_t index;
    uint32_t action;  // 1 drop, 2 redirect
    uint8_t dir;      // 0 egress, any other ingress
    uint8_t body[16];
};
static_assert(sizeof(nacl_wire_entry_s) == 25);

struct nacl_ingress_body_s {
    uint16_t lif_id;
    uint8_t rsvd0[2];
    uint8_t nh_type;
    uint8_t rsvd1;
    uint16_t nh_id;
    uint16_t lif;
    uint8_t qtype;
    uint8_t rsvd2;
    uint32_t qid;
};
static_assert(sizeof(nacl_ingress_body_s) == 16);
static_assert(offsetof(nacl_ingress_body_s, qid) == 21 - 9);

struct nacl_egress_body_s {
    uint8_t tm_port;
    uint8_t rsvd0;
    uint8_t nh_type;
    uint8_t rsvd1;
    uint16_t nh_id;
    uint8_t rsvd2[10];
};
static_assert(sizeof(nacl_egress_body_s) == 16);
static_assert(offsetof(nacl_egress_body_s, nh_id) == 13 - 9);

// One MAC/VLAN filter entry; MAC addresses and masks least significant byte first.
struct mac_vlan_filter_entry_s {
    uint32_t index;
    uint8_t port;
    uint8_t mac[6];
    uint16_t vlan;  // unaligned
    uint8_t port_mask;
    uint8_t mac_mask[6];
    uint16_t vlan_mask;
    uint8_t rsvd0;
    uint16_t mcast_lif;  // unaligned
    uint8_t rsvd1;
    uint16_t lif;
};
static_assert(sizeof(mac_vlan_filter_entry_s) == 28);
static_assert(offsetof(mac_vlan_filter_entry_s, vlan) == 11);
static_assert(offsetof(mac_vlan_filter_entry_s, mac_mask) == 14);
static_assert(offsetof(mac_vlan_filter_entry_s, mcast_lif) == 23);
static_assert(offsetof(mac_vlan_filter_entry_s, lif) == 26);

#pragma pack(pop)

// The pages; the reply's head keeps them 4-byte aligned, so a page whose
// entries end off a multiple of 4 gets the card's reserved tail bytes too.
using rss_params_rsp_s = pipeline_table_rsp_s<rss_params_entry_s, 10>;
static_assert(sizeof(rss_params_rsp_s) == 484);
using lif_properties_s2h_rsp_s = pipeline_table_rsp_s<lif_properties_s2h_entry_s, 10>;
static_assert(sizeof(lif_properties_s2h_rsp_s) == 92);
using nacl_rsp_s = pipeline_table_rsp_s<nacl_wire_entry_s, 10>;
static_assert(sizeof(nacl_rsp_s) == 264);
using mac_vlan_filter_rsp_s = pipeline_table_rsp_s<mac_vlan_filter_entry_s, 16>;
static_assert(sizeof(mac_vlan_filter_rsp_s) == 460);

// One host-to-switch row: no paging, the status and the row.
struct lif_properties_h2s_rsp_s {
    uint32_t status;  // sdk::sdk_ret_t
    lif_properties_h2s_entry_s entry;
    uint8_t rsvd[3];
};
static_assert(sizeof(lif_properties_h2s_rsp_s) == 24);
static_assert(offsetof(lif_properties_h2s_rsp_s, entry) == 4);

inline constexpr auto k_rss_params_table_get_msg = card_msg_declare<pipeline_table_pass_req_s, rss_params_rsp_s>(
    JVX_EP_PIPELINE, RSS_PARAMS_TABLE_GET_OPCODE, "IPC_MSG_OPCODE_RSS_PARAMS_TABLE_GET", "get RSS params table get");
inline constexpr auto k_lif_properties_s2h_table_get_msg =
    card_msg_declare<pipeline_table_pass_req_s, lif_properties_s2h_rsp_s>(
        JVX_EP_PIPELINE, LIF_PROPERTIES_S2H_TABLE_GET_OPCODE, "IPC_MSG_OPCODE_LIF_PROPERTIES_S2H_TABLE_GET",
        "get LIF properties s2h table get");
inline constexpr auto k_nacl_table_get_msg = card_msg_declare<pipeline_table_pass_req_s, nacl_rsp_s>(
    JVX_EP_PIPELINE, NACL_TABLE_GET_OPCODE, "IPC_MSG_OPCODE_NACL_TABLE_GET", "get NACL table get");
inline constexpr auto k_lif_properties_h2s_table_get_msg =
    card_msg_declare<pipeline_table_req_s, lif_properties_h2s_rsp_s>(
        JVX_EP_PIPELINE, LIF_PROPERTIES_H2S_TABLE_GET_OPCODE, "LIF_PROPERTIES_H2S_TABLE_GET",
        "get LIF properties H2S table get");
inline constexpr auto k_mac_vlan_filter_table_get_msg = card_msg_declare<pipeline_table_req_s, mac_vlan_filter_rsp_s>(
    JVX_EP_PIPELINE, MAC_VLAN_FILTER_TABLE_GET_OPCODE, "MAC_VLAN_FILTER_TABLE_GET", "get MAC VLAN filter table get");
inline constexpr auto k_mac_vlan_filter_table_get_all_msg =
    card_msg_declare<pipeline_table_req_s, mac_vlan_filter_rsp_s>(
        JVX_EP_PIPELINE, MAC_VLAN_FILTER_TABLE_GET_ALL_OPCODE, "MAC_VLAN_FILTER_TABLE_GET_ALL",
        "get MAC VLAN filter table get all");

// --- the pipeline's global packet counters ---

constexpr uint32_t HOST_NIC_STATS_GLOBAL_GET_OPCODE = 0x10008;
constexpr uint32_t HOST_NIC_STATS_GLOBAL_CLEAR_OPCODE = 0x10009;

constexpr size_t PIPELINE_GLOBAL_STATS_COUNT = 20;

struct host_nic_stats_global_req_s {
    uint8_t rsvd;  // 0
};
static_assert(sizeof(host_nic_stats_global_req_s) == 1);

// The counters follow the status word unaligned: read them with memcpy.
#pragma pack(push, 1)
struct host_nic_stats_global_get_rsp_s {
    uint32_t status;  // sdk::sdk_ret_t
    uint8_t counters[8 * PIPELINE_GLOBAL_STATS_COUNT];  // uint64 word k at offset 8k
};
#pragma pack(pop)
static_assert(sizeof(host_nic_stats_global_get_rsp_s) == 164);

inline constexpr auto k_host_nic_stats_global_get_msg =
    card_msg_declare<host_nic_stats_global_req_s, host_nic_stats_global_get_rsp_s>(
        JVX_EP_PIPELINE, HOST_NIC_STATS_GLOBAL_GET_OPCODE, "IPC_MSG_OPCODE_HOST_NIC_STATS_GLOBAL_GET",
        "get Host nic global stats get");
inline constexpr auto k_host_nic_stats_global_clear_msg =
    card_msg_declare<host_nic_stats_global_req_s, pipeline_status_rsp_s>(
        JVX_EP_PIPELINE, HOST_NIC_STATS_GLOBAL_CLEAR_OPCODE, "IPC_MSG_OPCODE_HOST_NIC_STATS_GLOBAL_CLEAR",
        "clear Host nic global stats clear");

// --- the pipeline's debug knobs: RDMA drop test, auto-clear, RSQ ring ---

constexpr uint32_t AUTO_CLEAR_UPD_OPCODE = 0x10002;
constexpr uint32_t AUTO_CLEAR_GET_OPCODE = 0x10003;
constexpr uint32_t RSQ_RING_UPD_OPCODE = 0x1000a;
constexpr uint32_t RSQ_RING_GET_OPCODE = 0x1000b;
constexpr uint32_t RDMA_DROP_UPDATE_OPCODE = 0x10026;
constexpr uint32_t RDMA_DROP_GET_OPCODE = 0x10027;

// The RDMA drop test's drop types.
constexpr uint8_t RDMA_DROP_TYPE_NONE = 0;
constexpr uint8_t RDMA_DROP_TYPE_RAND = 1;
constexpr uint8_t RDMA_DROP_TYPE_CONT = 2;

#pragma pack(push, 1)

// The drop test's parameters, as set and as the card reports them.
struct rdma_drop_params_s {
    uint8_t enable;            // 1 enable, 0 disable
    uint32_t frequency;        // random mode: one packet in N
    uint16_t pkt_type_mask;    // bit n: packet type n; 0 all types
    uint8_t drop_type;         // RDMA_DROP_TYPE_*
    uint32_t cont_drop_count;  // continuous mode: packets dropped in a row
    uint32_t drop_after;       // packets passed before the rules apply; 0 at once
    uint8_t ignore_retx;       // 1: retransmitted packets are spared
};
static_assert(sizeof(rdma_drop_params_s) == 17);
static_assert(offsetof(rdma_drop_params_s, pkt_type_mask) == 5);
static_assert(offsetof(rdma_drop_params_s, drop_type) == 7);
static_assert(offsetof(rdma_drop_params_s, ignore_retx) == 16);

struct rdma_drop_state_s {
    rdma_drop_params_s params;
    uint64_t pkts_processed;
    uint64_t pkts_dropped;
    uint32_t cont_dropped;
    uint8_t cont_active;  // non-zero: a continuous drop is under way
    uint32_t retx_dropped;
};
static_assert(sizeof(rdma_drop_state_s) == 42);
static_assert(offsetof(rdma_drop_state_s, pkts_processed) == 17);
static_assert(offsetof(rdma_drop_state_s, cont_active) == 37);
static_assert(offsetof(rdma_drop_state_s, retx_dropped) == 38);

struct rdma_drop_get_rsp_s {
    uint32_t status;
    rdma_drop_state_s state;
    uint8_t rsvd[2];
};
static_assert(sizeof(rdma_drop_get_rsp_s) == 48);
static_assert(offsetof(rdma_drop_get_rsp_s, state) == 4);

#pragma pack(pop)

// A get's request: one byte, 0.
struct pipeline_knob_get_req_s {
    uint8_t rsvd;
};
static_assert(sizeof(pipeline_knob_get_req_s) == 1);

struct auto_clear_upd_req_s {
    uint8_t flags;  // bit 0: enable
};
static_assert(sizeof(auto_clear_upd_req_s) == 1);

constexpr uint8_t AUTO_CLEAR_VALID = 0x1;
constexpr uint8_t AUTO_CLEAR_ENABLED = 0x2;

struct auto_clear_get_rsp_s {
    uint32_t status;
    uint8_t flags;  // AUTO_CLEAR_VALID, AUTO_CLEAR_ENABLED
    uint8_t rsvd[3];
};
static_assert(sizeof(auto_clear_get_rsp_s) == 8);

struct rsq_ring_upd_req_s {
    uint32_t log2_size;
};
static_assert(sizeof(rsq_ring_upd_req_s) == 4);

struct rsq_ring_get_rsp_s {
    uint32_t status;
    uint32_t log2_size;
};
static_assert(sizeof(rsq_ring_get_rsp_s) == 8);

inline constexpr auto k_rdma_drop_update_msg = card_msg_declare<rdma_drop_params_s, pipeline_status_rsp_s>(
    JVX_EP_PIPELINE, RDMA_DROP_UPDATE_OPCODE, "RDMA_DROP_UPDATE", "update RDMA drop update");
inline constexpr auto k_rdma_drop_get_msg = card_msg_declare<pipeline_knob_get_req_s, rdma_drop_get_rsp_s>(
    JVX_EP_PIPELINE, RDMA_DROP_GET_OPCODE, "RDMA_DROP_GET", "get RDMA drop get");
inline constexpr auto k_auto_clear_upd_msg = card_msg_declare<auto_clear_upd_req_s, pipeline_status_rsp_s>(
    JVX_EP_PIPELINE, AUTO_CLEAR_UPD_OPCODE, "AUTO_CLEAR_UPD", "update Auto clear");
inline constexpr auto k_auto_clear_get_msg = card_msg_declare<pipeline_knob_get_req_s, auto_clear_get_rsp_s>(
    JVX_EP_PIPELINE, AUTO_CLEAR_GET_OPCODE, "AUTO_CLEAR_GET", "show Auto clear");
inline constexpr auto k_rsq_ring_upd_msg = card_msg_declare<rsq_ring_upd_req_s, pipeline_status_rsp_s>(
    JVX_EP_PIPELINE, RSQ_RING_UPD_OPCODE, "RSQ_RING_UPD", "update RSQ Ring update");
inline constexpr auto k_rsq_ring_get_msg = card_msg_declare<pipeline_knob_get_req_s, rsq_ring_get_rsp_s>(
    JVX_EP_PIPELINE, RSQ_RING_GET_OPCODE, "RSQ_RING_GET", "show RSQ Ring Get");

// --- RDMA queue records wiped by the host ---

// Sent after the host has zeroed RDMA queue records in card memory; its
// answer carries nothing the host acts on.
constexpr uint32_t RDMA_QUEUE_CLEAR_NOTIFY_OPCODE = 0x10021;
inline constexpr auto k_rdma_queue_clear_notify_msg = card_msg_declare<void, pipeline_status_rsp_s>(
    JVX_EP_PIPELINE, RDMA_QUEUE_CLEAR_NOTIFY_OPCODE, "RDMA_QUEUE_CLEAR_NOTIFY", "notify RDMA queue clear");

// --- the RDMA engine's switches: workaround(s), data-copy skip, ACK time-out
// mode ---

constexpr uint32_t JVX_EP_PIPELINE_RDMA = 23;  // the RDMA engine's service
constexpr uint32_t RDMA_WORKAROUND_UPDATE_OPCODE = 0x10000;  // on JVX_EP_PIPELINE_RDMA
constexpr uint32_t RDMA_DATA_COPY_SKIP_GET_OPCODE = 0x20006;
constexpr uint32_t RDMA_DATA_COPY_SKIP_UPDATE_OPCODE = 0x20007;
constexpr uint32_t ACK_TIMEOUT_MODE_UPDATE_OPCODE = 0x10024;
constexpr uint32_t ACK_TIMEOUT_MODE_GET_OPCODE = 0x10025;

// The ACK time-out modes; the card may report others.
constexpr uint8_t ACK_TIMEOUT_MODE_FIXED = 1;
constexpr uint8_t ACK_TIMEOUT_MODE_ADAPTIVE = 2;

struct rdma_workaround_update_req_s {
    uint8_t flags;  // bit 0: the workaround(s) on; bits 1-7 zero
};
static_assert(sizeof(rdma_workaround_update_req_s) == 1);

// Per direction: non-zero is on.
struct rdma_data_copy_skip_s {
    uint8_t tx;  // send queues
    uint8_t rx;  // receive queues
};
static_assert(sizeof(rdma_data_copy_skip_s) == 2);

struct rdma_data_copy_skip_get_rsp_s {
    uint32_t status;
    rdma_data_copy_skip_s skip;
    uint8_t rsvd[2];
};
static_assert(sizeof(rdma_data_copy_skip_get_rsp_s) == 8);
static_assert(offsetof(rdma_data_copy_skip_get_rsp_s, skip) == 4);

struct ack_timeout_mode_update_req_s {
    uint8_t mode;  // ACK_TIMEOUT_MODE_*
};
static_assert(sizeof(ack_timeout_mode_update_req_s) == 1);

struct ack_timeout_mode_get_rsp_s {
    uint32_t status;
    uint8_t mode;
    uint8_t rsvd[3];
};
static_assert(sizeof(ack_timeout_mode_get_rsp_s) == 8);

inline constexpr auto k_rdma_workaround_update_msg =
    card_msg_declare<rdma_workaround_update_req_s, pipeline_status_rsp_s>(
        JVX_EP_PIPELINE_RDMA, RDMA_WORKAROUND_UPDATE_OPCODE, "RDMA_WORKAROUND_UPDATE", "update RDMA workaround(s)");
inline constexpr auto k_rdma_data_copy_skip_get_msg =
    card_msg_declare<pipeline_knob_get_req_s, rdma_data_copy_skip_get_rsp_s>(
        JVX_EP_PIPELINE, RDMA_DATA_COPY_SKIP_GET_OPCODE, "RDMA_DATA_COPY_SKIP_GET", "get RDMA data copy skip");
inline constexpr auto k_rdma_data_copy_skip_update_msg = card_msg_declare<rdma_data_copy_skip_s, pipeline_status_rsp_s>(
    JVX_EP_PIPELINE, RDMA_DATA_COPY_SKIP_UPDATE_OPCODE, "RDMA_DATA_COPY_SKIP_UPDATE", "update RDMA data copy skip");
inline constexpr auto k_ack_timeout_mode_update_msg =
    card_msg_declare<ack_timeout_mode_update_req_s, pipeline_status_rsp_s>(
        JVX_EP_PIPELINE, ACK_TIMEOUT_MODE_UPDATE_OPCODE, "ACK_TIMEOUT_MODE_UPDATE", "update ACK timeout mode");
inline constexpr auto k_ack_timeout_mode_get_msg = card_msg_declare<pipeline_knob_get_req_s, ack_timeout_mode_get_rsp_s>(
    JVX_EP_PIPELINE, ACK_TIMEOUT_MODE_GET_OPCODE, "ACK_TIMEOUT_MODE_GET", "get ACK timeout mode");
