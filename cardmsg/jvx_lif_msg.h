// Wire records of the LIF service (endpoint 18): LIF descriptions and the
// LIF chain, RDMA MTU and PTE usage, LIF counters, packet-DMA address
// adjustment, the card's copy of an RDMA ring out of host memory.
// Little-endian as the host lays them out; the card emulator answers from
// the same records.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cardmsg/card_msg.h"
#include "cardmsg/jvx_card_svc_msg.h"

constexpr uint32_t LIF_GET_OPCODE = 0x10000;
constexpr uint32_t LIF_GET_ALL_OPCODE = 0x10001;
constexpr uint32_t LIF_METRICS_GET_OPCODE = 0x10002;
constexpr uint32_t LIF_RDMA_MTU_GET_OPCODE = 0x1000f;
constexpr uint32_t LIF_RDMA_MTU_UPDATE_OPCODE = 0x10010;
constexpr uint32_t LIF_RDMA_PTE_INFO_GET_OPCODE = 0x10019;
constexpr uint32_t PACKET_DMA_ADDR_ADJUSTMENT_GET_OPCODE = 0x10026;
constexpr uint32_t PACKET_DMA_ADDR_ADJUSTMENT_UPDATE_OPCODE = 0x10027;
constexpr uint32_t EDMA_COPY_COMMAND_OPCODE = 0x10015;
constexpr uint32_t LIF_KEY_TABLE_INFO_OPCODE = 0x1000e;

// In a LIF chain: "the first LIF" in a request, "no further LIF" in a reply.
constexpr uint16_t LIF_ID_END = 0xffff;

// LIF types of jvx_lif_desc_s::type; other values have no defined meaning.
constexpr uint32_t LIF_TYPE_HOST = 1;
constexpr uint32_t LIF_TYPE_HOST_MGMT = 2;
constexpr uint32_t LIF_TYPE_OOB = 3;
constexpr uint32_t LIF_TYPE_INT_MGMT = 4;
constexpr uint32_t LIF_TYPE_INBAND_MGMT = 5;
constexpr uint32_t LIF_TYPE_DATAPATH = 6;

// admin_state and oper_state.
constexpr uint32_t LIF_STATE_UP = 1;
constexpr uint32_t LIF_STATE_DOWN = 2;

// One LIF as the card describes it, copied byte for byte from its reply.
struct jvx_lif_desc_s {
    uint8_t uuid[16];
    uint32_t type;  // LIF_TYPE_*
    uint8_t mac_address[6];
    uint8_t is_vf;
    uint8_t rsvd0;
    uint16_t pf_id;  // meaningful when is_vf is 0
    uint16_t vf_id;  // meaningful when is_vf is not 0
    uint32_t admin_state;
    uint8_t rsvd1[4];
    uint16_t hw_id;  // the LIF id of the LIF messages
    char name[66];   // NUL-terminated when the card has room: read with jvx_text_field
    uint32_t oper_state;
    uint64_t dcqcn_profile_addr;  // card address of the LIF's DCQCN profile table (64-byte entries)
    uint64_t rdma_area_addr;      // card address of the LIF's RDMA area (its counters at +0x300 and +0x380)
    uint32_t pte_used;
    uint32_t pte_free;
    uint8_t rdma;  // non-zero: RDMA enabled
    uint8_t rsvd3[7];
};
static_assert(sizeof(jvx_lif_desc_s) == 144);
static_assert(offsetof(jvx_lif_desc_s, type) == 16);
static_assert(offsetof(jvx_lif_desc_s, pf_id) == 28);
static_assert(offsetof(jvx_lif_desc_s, admin_state) == 32);
static_assert(offsetof(jvx_lif_desc_s, hw_id) == 40);
static_assert(offsetof(jvx_lif_desc_s, name) == 42);
static_assert(offsetof(jvx_lif_desc_s, oper_state) == 108);
static_assert(offsetof(jvx_lif_desc_s, dcqcn_profile_addr) == 112);
static_assert(offsetof(jvx_lif_desc_s, rdma_area_addr) == 120);
static_assert(offsetof(jvx_lif_desc_s, pte_used) == 128);
static_assert(offsetof(jvx_lif_desc_s, rdma) == 136);

// LIF_GET and LIF_GET_ALL: request lif_id_req_s.
struct lif_id_req_s {
    uint16_t lif_id;
};
static_assert(sizeof(lif_id_req_s) == 2);

struct lif_get_rsp_s {
    uint32_t status;
    uint32_t rsvd0;
    jvx_lif_desc_s desc;
    uint16_t next_id;  // LIF_GET_ALL only: LIF_ID_END after the last LIF
    uint8_t rsvd1[6];
};
static_assert(sizeof(lif_get_rsp_s) == 160);
static_assert(offsetof(lif_get_rsp_s, desc) == 8);
static_assert(offsetof(lif_get_rsp_s, next_id) == 152);

// LIF_RDMA_MTU_GET: request lif_id_req_s.
struct lif_rdma_mtu_rsp_s {
    uint32_t status;
    uint32_t mtu;  // bytes
};
static_assert(sizeof(lif_rdma_mtu_rsp_s) == 8);

// LIF_RDMA_PTE_INFO_GET: request lif_id_req_s.
struct lif_rdma_pte_rsp_s {
    uint32_t status;
    uint32_t used;
    uint32_t free;
};
static_assert(sizeof(lif_rdma_pte_rsp_s) == 12);

// LIF_METRICS_GET: request lif_id_req_s (LIF_ID_END for the first LIF).
constexpr size_t LIF_COUNTERS = 34;
constexpr size_t LIF_COUNTER_PTE_USED = 32;
constexpr size_t LIF_COUNTER_PTE_FREE = 33;

struct lif_metrics_rsp_s {
    uint32_t status;
    uint16_t lif_id;  // whose counters follow
    uint16_t rsvd0;
    uint64_t counters[LIF_COUNTERS];
    uint16_t next_id;  // LIF_ID_END after the last LIF
    uint8_t rsvd1[6];
};
static_assert(sizeof(lif_metrics_rsp_s) == 288);
static_assert(offsetof(lif_metrics_rsp_s, counters) == 8);
static_assert(offsetof(lif_metrics_rsp_s, next_id) == 280);

struct pkt_dma_adjust_get_req_s {
    uint16_t lif_id;
    uint16_t rsvd;
    uint32_t qid;
};
static_assert(sizeof(pkt_dma_adjust_get_req_s) == 8);

struct pkt_dma_adjust_get_rsp_s {
    uint32_t status;
    int32_t bytes;
};
static_assert(sizeof(pkt_dma_adjust_get_rsp_s) == 8);

struct pkt_dma_adjust_update_req_s {
    uint16_t lif_id;
    uint16_t rsvd;
    uint32_t qid;
    int32_t bytes;
};
static_assert(sizeof(pkt_dma_adjust_update_req_s) == 12);

// LIF_RDMA_MTU_UPDATE: the RDMA payload MTU of one LIF, or of every LIF of
// the card with LIF_ID_END; the reply is svc_status_rsp_s.
struct lif_rdma_mtu_update_req_s {
    uint16_t lif_id;
    uint16_t rsvd;
    uint32_t mtu;  // bytes
};
static_assert(sizeof(lif_rdma_mtu_update_req_s) == 8);
static_assert(offsetof(lif_rdma_mtu_update_req_s, mtu) == 4);

// EDMA_COPY_COMMAND: the card copies length bytes from the host address into
// card memory of its own choosing and answers where; the host then reads
// them there. The constant fields hold what the firmware expects of a ring
// copy.
constexpr uint64_t EDMA_COPY_DST_ANY = 0xffffffff;  // dst_addr: the card picks the place

struct edma_copy_req_s {
    uint16_t lif_id;
    uint8_t rsvd0[6];
    uint64_t src_addr;    // host address of the ring
    uint8_t src_in_host;  // 1
    uint8_t rsvd1[7];
    uint64_t dst_addr;    // EDMA_COPY_DST_ANY
    uint8_t dst_in_host;  // 0
    uint8_t rsvd2[7];
    uint64_t length;  // bytes
    uint8_t rsvd3[8];
};
static_assert(sizeof(edma_copy_req_s) == 56);
static_assert(offsetof(edma_copy_req_s, src_addr) == 8);
static_assert(offsetof(edma_copy_req_s, src_in_host) == 16);
static_assert(offsetof(edma_copy_req_s, dst_addr) == 24);
static_assert(offsetof(edma_copy_req_s, dst_in_host) == 32);
static_assert(offsetof(edma_copy_req_s, length) == 40);

struct edma_copy_rsp_s {
    uint32_t status;
    uint32_t rsvd;
    uint64_t addr;  // card address of the copy
};
static_assert(sizeof(edma_copy_rsp_s) == 16);
static_assert(offsetof(edma_copy_rsp_s, addr) == 8);

// LIF_KEY_TABLE_INFO: request lif_id_req_s. Where an RDMA LIF's two key
// tables lie in card memory, how many entries each holds, and how the
// translation table's entries split among the LIF's completion, send and
// receive queues (in that order).
struct lif_key_table_info_rsp_s {
    uint32_t status;
    uint32_t rsvd0;
    uint64_t mr_key_table_base;
    uint64_t xlate_key_table_base;
    uint64_t value3;  // carried, not read
    uint64_t key_table_entry_count;
    uint64_t value5;  // carried, not read
    uint32_t cq_count;
    uint32_t sq_count;
    uint32_t rq_count;
    uint32_t rsvd1;
};
static_assert(sizeof(lif_key_table_info_rsp_s) == 64);
static_assert(offsetof(lif_key_table_info_rsp_s, mr_key_table_base) == 8);
static_assert(offsetof(lif_key_table_info_rsp_s, key_table_entry_count) == 32);
static_assert(offsetof(lif_key_table_info_rsp_s, cq_count) == 48);
static_assert(offsetof(lif_key_table_info_rsp_s, rq_count) == 56);

// Messages.
inline constexpr auto k_lif_get_msg =
    card_msg_declare<lif_id_req_s, lif_get_rsp_s>(JVX_EP_LIF, LIF_GET_OPCODE, "LIF_GET", "get lif information");
inline constexpr auto k_lif_get_all_msg = card_msg_declare<lif_id_req_s, lif_get_rsp_s>(
    JVX_EP_LIF, LIF_GET_ALL_OPCODE, "LIF_GET_ALL", "get lif information");
inline constexpr auto k_lif_rdma_mtu_get_msg = card_msg_declare<lif_id_req_s, lif_rdma_mtu_rsp_s>(
    JVX_EP_LIF, LIF_RDMA_MTU_GET_OPCODE, "LIF_RDMA_MTU_GET", "get lif RDMA MTU");
inline constexpr auto k_lif_rdma_mtu_update_msg = card_msg_declare<lif_rdma_mtu_update_req_s, svc_status_rsp_s>(
    JVX_EP_LIF, LIF_RDMA_MTU_UPDATE_OPCODE, "LIF_RDMA_MTU_UPDATE", "update lif RDMA MTU");
inline constexpr auto k_lif_rdma_pte_info_get_msg = card_msg_declare<lif_id_req_s, lif_rdma_pte_rsp_s>(
    JVX_EP_LIF, LIF_RDMA_PTE_INFO_GET_OPCODE, "LIF_RDMA_PTE_INFO_GET", "get lif PTE information");
inline constexpr auto k_lif_metrics_get_msg = card_msg_declare<lif_id_req_s, lif_metrics_rsp_s>(
    JVX_EP_LIF, LIF_METRICS_GET_OPCODE, "LIF_METRICS_GET", "get lif statistics");
inline constexpr auto k_pkt_dma_adjust_get_msg = card_msg_declare<pkt_dma_adjust_get_req_s, pkt_dma_adjust_get_rsp_s>(
    JVX_EP_LIF, PACKET_DMA_ADDR_ADJUSTMENT_GET_OPCODE, "PACKET_DMA_ADDR_ADJUSTMENT_GET",
    "get lif packet DMA address adjustment");
inline constexpr auto k_pkt_dma_adjust_update_msg = card_msg_declare<pkt_dma_adjust_update_req_s, svc_status_rsp_s>(
    JVX_EP_LIF, PACKET_DMA_ADDR_ADJUSTMENT_UPDATE_OPCODE, "PACKET_DMA_ADDR_ADJUSTMENT_UPDATE",
    "update lif packet DMA address adjustment");
inline constexpr auto k_edma_copy_msg = card_msg_declare<edma_copy_req_s, edma_copy_rsp_s>(
    JVX_EP_LIF, EDMA_COPY_COMMAND_OPCODE, "EDMA_COPY_COMMAND", "get EDMA copy command");
inline constexpr auto k_lif_key_table_info_msg = card_msg_declare<lif_id_req_s, lif_key_table_info_rsp_s>(
    JVX_EP_LIF, LIF_KEY_TABLE_INFO_OPCODE, "LIF_KEY_TABLE_INFO", "get lif key table information");

// --- the pipeline's memory regions, in pages ---

constexpr uint32_t MEM_REGION_STATS_GET_OPCODE = 0x10016;
constexpr size_t MEM_REGION_STATS_PAGE = 16;    // regions a page holds
constexpr size_t MEM_REGION_NAME_LEN = 36;      // a name fills it without a NUL when it is that long

struct mem_region_stats_req_s {
    uint16_t start;  // index of the page's first region
};
static_assert(sizeof(mem_region_stats_req_s) == 2);

struct mem_region_entry_s {
    char name[MEM_REGION_NAME_LEN];
    uint32_t allocated;  // bytes
    uint32_t free;       // bytes
};
static_assert(sizeof(mem_region_entry_s) == 44);

struct mem_region_stats_rsp_s {
    uint32_t status;  // sdk::sdk_ret_t
    uint16_t count;   // regions used of this page
    uint16_t rsvd;
    mem_region_entry_s regions[MEM_REGION_STATS_PAGE];
    uint8_t more;  // non-zero: further regions follow
    uint8_t rsvd2[3];
};
static_assert(sizeof(mem_region_stats_rsp_s) == 716);
static_assert(offsetof(mem_region_stats_rsp_s, more) == 712);

inline constexpr auto k_mem_region_stats_get_msg = card_msg_declare<mem_region_stats_req_s, mem_region_stats_rsp_s>(
    JVX_EP_LIF, MEM_REGION_STATS_GET_OPCODE, "MEM_REGION_STATS_GET", "get pipeline statistics memory");

// --- LIF counters reset and PCIe relaxed ordering ---

constexpr uint32_t LIF_METRICS_RESET_OPCODE = 0x10003;
constexpr uint32_t LIF_PCIE_RELAXED_ORDERING_GET_OPCODE = 0x10004;
constexpr uint32_t LIF_PCIE_RELAXED_ORDERING_UPDATE_OPCODE = 0x10005;

// The update's flags byte; the get's reply holds the two in the other order.
constexpr uint8_t LIF_PCIE_RO_UPD_WRITE = 0x01;
constexpr uint8_t LIF_PCIE_RO_UPD_READ = 0x02;
constexpr uint8_t LIF_PCIE_RO_GET_READ = 0x01;
constexpr uint8_t LIF_PCIE_RO_GET_WRITE = 0x02;

// LIF_PCIE_RELAXED_ORDERING_UPDATE: both directions of one LIF, or of every
// LIF with LIF_ID_END; the reply is svc_status_rsp_s.
struct lif_pcie_ro_update_req_s {
    uint16_t lif_id;
    uint8_t flags;  // LIF_PCIE_RO_UPD_*
    uint8_t rsvd;
};
static_assert(sizeof(lif_pcie_ro_update_req_s) == 4);

// LIF_PCIE_RELAXED_ORDERING_GET: request lif_id_req_s, LIF_ID_END for the
// first LIF; the reply names the next LIF of the walk.
struct lif_pcie_ro_get_rsp_s {
    uint32_t status;  // sdk::sdk_ret_t
    uint16_t lif_id;
    uint8_t flags;  // LIF_PCIE_RO_GET_*
    uint8_t rsvd;
    uint16_t next_id;  // LIF_ID_END after the last
    uint16_t rsvd2;
};
static_assert(sizeof(lif_pcie_ro_get_rsp_s) == 12);
static_assert(offsetof(lif_pcie_ro_get_rsp_s, next_id) == 8);

// LIF_METRICS_RESET: request lif_id_req_s (LIF_ID_END: every LIF), reply
// svc_status_rsp_s.
inline constexpr auto k_lif_metrics_reset_msg = card_msg_declare<lif_id_req_s, svc_status_rsp_s>(
    JVX_EP_LIF, LIF_METRICS_RESET_OPCODE, "LIF_METRICS_RESET", "clear lif statistics");
inline constexpr auto k_lif_pcie_ro_update_msg = card_msg_declare<lif_pcie_ro_update_req_s, svc_status_rsp_s>(
    JVX_EP_LIF, LIF_PCIE_RELAXED_ORDERING_UPDATE_OPCODE, "LIF_PCIE_RELAXED_ORDERING_UPDATE", "update lif pcie relaxed");
inline constexpr auto k_lif_pcie_ro_get_msg = card_msg_declare<lif_id_req_s, lif_pcie_ro_get_rsp_s>(
    JVX_EP_LIF, LIF_PCIE_RELAXED_ORDERING_GET_OPCODE, "LIF_PCIE_RELAXED_ORDERING_GET", "get lif pcie relaxed ordering");

// --- the card-wide RDMA counters ---

constexpr uint32_t RDMA_GLOBAL_STATS_GET_OPCODE = 0x10013;
constexpr uint32_t RDMA_GLOBAL_STATS_CLEAR_OPCODE = 0x10014;
constexpr size_t RDMA_GLOBAL_STATS_COUNT = 16;

struct rdma_global_stats_get_req_s {
    uint8_t rsvd;  // 0
};
static_assert(sizeof(rdma_global_stats_get_req_s) == 1);

// Creations and deletions of queue pairs, completion queues and memory
// regions, ATS requests and invalidations, each followed by its failures.
struct rdma_global_stats_get_rsp_s {
    uint32_t status;  // sdk::sdk_ret_t
    uint32_t rsvd;
    uint64_t counters[RDMA_GLOBAL_STATS_COUNT];
};
static_assert(sizeof(rdma_global_stats_get_rsp_s) == 136);
static_assert(offsetof(rdma_global_stats_get_rsp_s, counters) == 8);

inline constexpr auto k_rdma_global_stats_get_msg =
    card_msg_declare<rdma_global_stats_get_req_s, rdma_global_stats_get_rsp_s>(
        JVX_EP_LIF, RDMA_GLOBAL_STATS_GET_OPCODE, "RDMA global statistics", "get NIC");
inline constexpr auto k_rdma_global_stats_clear_msg = card_msg_declare<void, svc_status_rsp_s>(
    JVX_EP_LIF, RDMA_GLOBAL_STATS_CLEAR_OPCODE, "RDMA global statistics", "reset NIC");

// LIF_RDMA_QP_LIST_GET: request lif_id_req_s; the LIF's queue-pair ids as a
// bitmap, bit b of word w (least significant first) for id 32 * w + b.
constexpr uint32_t LIF_RDMA_QP_LIST_GET_OPCODE = 0x10028;
constexpr uint32_t LIF_RDMA_QP_LIST_WORDS = 128;

struct lif_rdma_qp_list_rsp_s {
    uint32_t status;
    uint32_t bitmap[LIF_RDMA_QP_LIST_WORDS];
};
static_assert(sizeof(lif_rdma_qp_list_rsp_s) == 516);

inline constexpr auto k_lif_rdma_qp_list_get_msg = card_msg_declare<lif_id_req_s, lif_rdma_qp_list_rsp_s>(
    JVX_EP_LIF, LIF_RDMA_QP_LIST_GET_OPCODE, "LIF_RDMA_QP_LIST_GET", "get RDMA queue-pair");
