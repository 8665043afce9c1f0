// The ostrel chip's traffic manager (TM) as the host sees it through the
// card's register window: TM ports and their packet-buffer (PB) ports, the
// per-port debug counters and the whole-buffer summary, the per-queue
// statistics of one TM port, and the packet buffer's XOFF view.
//
// TM ports are 0 to 12: 0 to 7 the uplink PF ports (all on PB port 0), 8 not
// a port, 9 and 10 the DMA ports (PB ports 2 and 3), 11 and 12 the pipeline
// ports (PB ports 4 and 5). PB port 1 has counters but no TM port.
//
// A worker maps its card (jvx_card_sdk_init or card_sdk_init) and calls
// ostrel_tm_utils_init before its first operation. Results: 0 success, 2 an
// invalid argument. Traces go through the trace callback (module 1).
#pragma once

#include <cstdint>
#include <vector>

constexpr uint32_t OSTREL_TM_MAX_PORTS = 13;     // TM ports 0 to 12
constexpr uint32_t OSTREL_TM_NUM_PB_PORTS = 6;   // PB ports 0 to 5
constexpr uint32_t OSTREL_TM_NUM_QUEUES = 32;    // queue entries of one TM port
constexpr uint32_t OSTREL_TM_CELL_BYTES = 384;   // one buffer cell

enum tm_port_type_e : uint32_t {
    TM_PORT_TYPE_UPLINK = 0,  // TM ports 0 to 7
    TM_PORT_TYPE_P4IG = 1,    // TM port 11
    TM_PORT_TYPE_P4EG = 2,    // TM port 12, and every number that is not a port
    TM_PORT_TYPE_DMA = 3,     // TM ports 9 and 10
};

// Initialises the traffic-manager lock that guards the chip's select/data
// windows: once per process, and once again in a forked child (whose copy
// of the lock may have been held by another thread of the parent). Later
// calls in the same process leave a lock that a worker may hold alone.
void ostrel_tm_utils_init();
bool ostrel_tm_is_valid_port(uint32_t tm_port);
tm_port_type_e asic_tm_port_type(uint32_t tm_port);
// The packet-buffer port type of a TM port type; 255 above 3.
uint32_t asic_tm_to_pb_port_type(tm_port_type_e type);

namespace sdk::qos {

// Debug statistics of one PB port: 37 words, each the low 32 bits of its
// 40-bit counter.
struct tm_debug_stats_s {
    uint32_t sop_in;   // start-of-packet count in (16 bits)
    uint32_t eop_in;   // end-of-packet counter in: packets that entered
    uint32_t sop_out;  // start-of-packet count out (16 bits)
    uint32_t eop_out;  // end-of-packet counter out: packets that left
    // Words 4 to 36 (cnt[k] is word 4 + k): the drop and flow counters of
    // the port's input block, at fixed positions; no view names them.
    uint32_t cnt[33];
};
static_assert(sizeof(tm_debug_stats_s) == 37 * 4);

struct tm_debug_stats_summary_s {
    uint64_t uplink_in;
    uint64_t uplink_out;
    uint64_t pt_tx_in;
    uint64_t pr_rx_out;
    uint64_t pb_drops;
    uint64_t prd_drops;
    uint64_t pf_drops;
};

}  // namespace sdk::qos

// One input queue of a TM port; occupancies in bytes (cells x 384).
struct tm_iq_stats_s {
    uint8_t valid;
    uint32_t queue_id;
    uint8_t reserved[32];
    uint32_t buffer_occupancy;
    uint32_t buffer_peak_occupancy;
    uint64_t port_monitor;  // packets counted by the input-queue port monitor
    uint32_t per_queue_shared_occupancy;
    uint32_t accounting_group_occupancy;
    uint32_t occupancy_3;
    uint32_t shared_pool_occupancy;
    uint32_t occupancy_5;
    uint32_t peak_per_queue_shared_occupancy;
    uint32_t peak_accounting_group_occupancy;
    uint32_t peak_shared_pool_occupancy;
};

// One output queue of a TM port; depth and peak as the chip counts them.
struct tm_oq_stats_s {
    uint8_t valid;
    uint32_t queue_id;
    uint32_t depth;
    uint32_t peak_occupancy;
    uint64_t port_monitor;
};

struct tm_queue_stats_s {
    tm_iq_stats_s iq[OSTREL_TM_NUM_QUEUES];
    tm_oq_stats_s oq[OSTREL_TM_NUM_QUEUES];
};

// One entry of a queue request list.
struct ostrel_queue_req_s {
    uint8_t valid;
    uint32_t queue;
};

// The packet buffer's XOFF state: 18 values.
struct ostrel_pb_pf_xoff_s {
    uint64_t pf_xoff_rx;        // PF ingress XOFF counter (last PFC queue block)
    uint64_t pf_xoff_tx;        // PF egress XOFF counter (last PFC queue block)
    uint64_t rxdma_acc_q_xoff;  // not read: 0
    uint64_t pb_live_xoff[OSTREL_TM_NUM_PB_PORTS];  // queues in XOFF, bit q for queue q
    uint64_t rxdma_to_pb2_xoff;  // not read: 0
    uint64_t rxdma_to_pb3_xoff;  // not read: 0
    uint64_t pf0_xoff;           // working copy of PB port 0's live XOFF
    uint64_t udma0_xoff;         // ... of PB port 2
    uint64_t udma1_xoff;         // ... of PB port 3
    uint64_t pb0_port_xoff;      // not read: 0
    uint64_t pf0_class_xoff;     // PB port 0's XOFF widened to the queues of its headroom groups
    uint64_t udma0_class_xoff;   // ... PB port 2's
    uint64_t udma1_class_xoff;   // ... PB port 3's
};
static_assert(sizeof(ostrel_pb_pf_xoff_s) == 18 * 8);

// Headroom maps of PB ports 0, 2 and 3: four words each, word 0 the enable
// bits (bit q for input queue q), words 1 to 3 one 96-bit field with the
// 3-bit headroom group of queue q in bits 3q to 3q + 2.
constexpr uint64_t OSTREL_PB_HEADROOM_MAP_PB0 = 0x41e42440;  // 8 words, the first 4 used
constexpr uint64_t OSTREL_PB_HEADROOM_MAP_DMA = 0x41e42a40;  // PB port 2 in words 0-3, PB port 3 in 4-7
inline bool ostrel_pb_headroom_enabled(const uint32_t map[4], uint32_t q) { return (map[0] >> q) & 1; }
inline uint8_t ostrel_pb_headroom_group(const uint32_t map[4], uint32_t q) {
    const uint32_t bit = 3 * q;
    uint64_t field = map[1 + bit / 32] >> (bit % 32);
    if (bit % 32 > 29) field |= static_cast<uint64_t>(map[2 + bit / 32]) << (32 - bit % 32);
    return static_cast<uint8_t>(field & 7);
}

// Debug statistics of a TM port into stats (may be null with reset). TM
// ports 1 to 7 give 0 at once (port 0 stands for the PF side). With reset
// the port's debug registers are zero-written afterwards.
uint32_t ostrel_tm_debug_stats_get(uint32_t tm_port, sdk::qos::tm_debug_stats_s* stats, bool reset);
uint32_t ostrel_tm_debug_stats_clear(uint32_t tm_port);
// Zero-writes the debug registers of the TM port's PB port (nothing for 8
// or above 12); the port is not checked.
uint32_t ostrel_tm_debug_stats_regs_clear(uint32_t tm_port);

// The packet buffer's drop counters, added to *total.
void ostrel_tm_get_pb_drops(uint64_t* total);
void ostrel_tm_clear_pb_drops();
// Uplink packets in and out (PB port 0), added to *in and *out.
void ostrel_tm_get_pb_uplink_in_out_stats(uint64_t* in, uint64_t* out);
void ostrel_tm_clear_pb_in_out_stats();
// Per pipeline side (5, or 6 for any other value): added to *total.
uint32_t ostrel_get_pt_tx_in_stats(uint64_t* total, uint32_t side);
uint32_t ostrel_get_pr_rx_out_stats(uint64_t* total, uint32_t side);
uint32_t ostrel_tm_get_prd_drops(uint64_t* total, uint32_t side);
void ostrel_clear_pt_tx_in_stats(uint32_t side);
void ostrel_clear_pr_rx_out_stats(uint32_t side);
void ostrel_tm_clear_prd_drops(uint32_t side);
uint32_t ostrel_tm_stats_summary_get(sdk::qos::tm_debug_stats_summary_s* summary);
// The 4 KiB pages of the registers the summary reads, ascending: a reader maps
// them side by side before it reads (card_sdk_regs_window). The PF ports'
// FIFO registers are not among them: none is read before a breakout mode
// enables its port.
const std::vector<uint64_t>& ostrel_tm_stats_summary_pages();
uint32_t ostrel_tm_stats_summary_reset();

// Queue statistics of one TM port into a record the caller zeroed: input and
// output queues 0 to 7 (TM ports 0 to 7) or 0 to 31.
uint32_t ostrel_queue_stats_get(uint32_t tm_port, tm_queue_stats_s* stats);
uint32_t ostrel_populate_queue_stats(uint32_t tm_port, const ostrel_queue_req_s iq_req[OSTREL_TM_NUM_QUEUES],
                                     const ostrel_queue_req_s oq_req[OSTREL_TM_NUM_QUEUES], tm_queue_stats_s* stats);
// The per-queue readers; a queue of a PF port that the current PF layout
// does not map gives 2 without touching the chip.
uint32_t ostrel_tm_get_input_port_monitor(uint32_t tm_port, uint32_t queue, uint64_t* count);
uint32_t ostrel_tm_get_input_buffer_occupancy(uint32_t tm_port, uint32_t queue, uint32_t occupancy[6]);
uint32_t ostrel_tm_get_input_peak_occupancy(uint32_t tm_port, uint32_t queue, uint32_t* a, uint32_t* b, uint32_t* c,
                                            uint32_t* d);
uint32_t ostrel_tm_get_output_port_monitor(uint32_t tm_port, uint32_t queue, uint64_t* count);
uint32_t ostrel_tm_get_oq_depth(uint32_t pb_port, uint32_t queue);
uint32_t ostrel_tm_get_peak_occ_out(uint32_t pb_port, uint32_t queue);
// First and last flattened PF queue of a PF port; 2 when it has no queues.
uint32_t ostrel_tm_get_pf_stats_range_q_range(uint32_t pf_port, uint8_t* first, uint8_t* last);
uint32_t ostrel_tm_uplink_flattened_oq_get(uint32_t port, uint32_t queue);
uint32_t ostrel_tm_uplink_flattened_iq_get(uint32_t port, uint32_t queue);

// Clears the input and output queue statistics of a TM port (nothing above
// 12); 0 whatever the single clears gave.
uint32_t ostrel_queue_stats_clear(uint32_t tm_port);
uint32_t ostrel_tm_clear_iq_stats(uint32_t tm_port, uint32_t queue);
uint32_t ostrel_tm_clear_oq_stats(uint32_t tm_port, uint32_t queue);
void ostrel_tm_clear_iq_counters(uint32_t group, uint32_t index);
void ostrel_tm_clear_oq_counters(uint32_t pb_port, uint32_t index);
void ostrel_tm_clear_peak_occ_in(uint32_t pb_port, uint32_t queue);
void ostrel_tm_clear_peak_occ_out(uint32_t pb_port, uint32_t queue);

// Zeroes *xoff and fills it from the chip; 0.
uint32_t ostrel_get_pb_pf_xoff(ostrel_pb_pf_xoff_s* xoff);
