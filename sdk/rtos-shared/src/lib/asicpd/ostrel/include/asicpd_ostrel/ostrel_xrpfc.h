// The XRPFC block between the eight uplink PF ports (TM ports 0 to 7) and
// the packet buffer: PFC settings per port and per flattened PF queue
// (port x 4 + queue, 0 to 31), and software tables into which the block's
// pause and traffic counters are accumulated, one spin lock per port.
// The tables live in the process: each process starts them from zero.
#pragma once

#include <cstdint>

#include "cardmsg/jvx_pf_stats_msg.h"

constexpr uint32_t XRPFC_NUM_PORTS = 8;
constexpr uint32_t XRPFC_NUM_QUEUES = 32;  // flattened PF queues
constexpr uint32_t XRPFC_DIR_TX = 1;
constexpr uint32_t XRPFC_DIR_RX = 2;

// Pause counters of one port: RX in words 0 to 9, TX in 10 to 19; in each
// half the pair-0 counter, the pair-1 to pair-8 counters, then their sum.
struct xrpfc_port_stats_s {
    uint64_t words[20];
};

// Counters of one flattened PF queue, by word.
enum xrpfc_queue_word_e : uint32_t {
    XRPFC_Q_TX_BYTES = 0,
    XRPFC_Q_TX_PACKETS = 1,
    XRPFC_Q_TX_XOFF = 2,
    XRPFC_Q_TX_COUNTER = 3,
    XRPFC_Q_RX_BYTES = 4,
    XRPFC_Q_RX_BYTE_DROPS = 5,
    XRPFC_Q_RX_PACKETS = 6,
    XRPFC_Q_RX_DROPS = 7,  // the PF drops
    XRPFC_Q_RX_COUNTER = 8,
    XRPFC_Q_RX_XOFF = 9,
};
struct xrpfc_queue_stats_s {
    uint64_t words[10];
};

// An image of both tables.
struct xrpfc_stats_s {
    xrpfc_port_stats_s port[XRPFC_NUM_PORTS];
    xrpfc_queue_stats_s queue[XRPFC_NUM_QUEUES];
};

extern xrpfc_port_stats_s g_xrpfc_port_stats[XRPFC_NUM_PORTS];
extern xrpfc_queue_stats_s g_xrpfc_queue_stats[XRPFC_NUM_QUEUES];

uint32_t ostrel_xrpfc_flattened_pfq_get(uint32_t port, uint32_t queue);

// Adds the hardware counters of a port and its queues (directions: TX bit 0,
// RX bit 1) to the tables; the caller holds the port's lock. A port above 7
// touches nothing.
void ostrel_xrpfc_port_stats_accumulate(uint8_t port, uint32_t directions);
// The RX drops of the enabled ports' queues (empty until a breakout mode is
// programmed), accumulated first; *total is set.
void ostrel_tm_get_pf_drops(uint64_t* total);
void ostrel_tm_clear_pf_drops();
// The queue statistics of a PF port: 0; 2 for a port above 7, or an odd port
// while ports have more than four queues (its queues would be its even
// neighbour's); 255 for a null record. Nothing is touched unless it gives 0.
uint32_t ostrel_xrpfc_get_queue_stats(uint8_t port, sdk::qos::pf_stats_s* stats);
// Accumulates and zeroes the port's queue entries: 0, or 2 as above.
uint32_t ostrel_xrpfc_clear_queue_stats(uint8_t port);
// The RX and TX XOFF counters of the PFC queue blocks; the last block's stay.
void ostrel_xrpfc_get_pf_xoff(uint64_t* rx, uint64_t* tx);
uint32_t tm_enable_uplink_pf_port();

uint32_t ostrel_xrpfc_get_pause_stats(uint8_t port, xrpfc_port_stats_s* stats);
uint32_t ostrel_xrpfc_clear_pause_stats(uint8_t port);
uint32_t ostrel_xrpfc_get_stats(uint8_t port, uint32_t directions, xrpfc_stats_s* stats);

// Configuration accessors (no caller in tarvok).
uint32_t ostrel_xrpfc_set_queue_rx_threshold(uint32_t qid, uint32_t t1, uint32_t t2, uint32_t t3);
uint32_t ostrel_xrpfc_get_queue_rx_threshold(uint32_t qid, uint32_t* t1, uint32_t* t2, uint32_t* t3);
uint32_t ostrel_xrpfc_headroom_get(uint32_t qid, uint32_t* headroom);
uint32_t ostrel_xrpfc_set_port_rx_threshold(uint32_t port, uint32_t a, uint32_t b);
uint32_t ostrel_xrpfc_get_port_rx_threshold(uint32_t port, uint32_t* a, uint32_t* b);
uint32_t ostrel_xrpfc_set_port_tpid(uint32_t port, uint16_t tpid, bool flag, uint8_t byte, uint8_t three);
uint32_t ostrel_xrpfc_get_port_tpid(uint32_t port, uint16_t* tpid, bool* flag, uint8_t* byte, uint8_t* three);
uint32_t ostrel_xrpfc_set_num_queues(uint32_t num_queues);
uint32_t ostrel_xrpfc_get_num_queues(uint32_t* num_queues);
uint32_t ostrel_xrpfc_get_bp_select(uint32_t queue, uint32_t* value);
uint32_t ostrel_xrpfc_enable_xoff(uint32_t queue, uint32_t value);
uint32_t ostrel_xrpfc_rx_port_flush(uint32_t port, uint32_t value);
uint32_t ostrel_xrpfc_tx_port_flush(uint32_t port, uint32_t value);
uint32_t ostrel_xrpfc_rx_port_flush_done(uint32_t port);
uint32_t ostrel_xrpfc_tx_port_flush_done(uint32_t port);
uint32_t ostrel_xrpfc_set_rx_drain_threshold(uint32_t port, uint32_t value);
uint32_t ostrel_xrpfc_set_tx_drain_threshold(uint32_t port, uint32_t value);
uint32_t ostrel_xrpfc_get_rx_drain_threshold(uint32_t port, uint32_t* value);
uint32_t ostrel_xrpfc_get_tx_drain_threshold(uint32_t port, uint32_t* value);
uint32_t ostrel_xrpfc_is_rx_queue_empty(uint32_t queue);
uint32_t ostrel_xrpfc_is_tx_queue_empty(uint32_t queue);
uint32_t ostrel_xrpfc_q_sched_program(uint32_t queue, uint32_t mode, uint32_t weight, uint32_t level);
// 8 for a class above 7.
uint32_t ostrel_xrpfc_pfc_program(uint32_t port, uint32_t queue, uint32_t cos, bool enable);
uint32_t ostrel_xrpfc_tx_enable(uint32_t port, bool enable);
uint32_t ostrel_xrpfc_init();
// Once per process: the PF port count, queues per port and enabled ports of
// a port breakout mode. 255 for modes 1, 2 and above 10.
uint32_t ostrel_xrpfc_program_breakout_mode(uint32_t ignored, uint32_t mode);
