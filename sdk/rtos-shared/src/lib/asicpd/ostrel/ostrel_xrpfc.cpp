/*
 * Programs and reads the per-port and per-queue register blocks of the XRPFC unit, and keeps
 * software totals of its pause and queue counters in g_xrpfc_port_stats and g_xrpfc_queue_stats.
 * Each stats entry point takes that port's spinlock and calls ostrel_xrpfc_port_stats_accumulate
 * to add the hardware counters into the totals. It then copies or zeroes those totals. Queue q of
 * port p is the flattened index p x 4 + q, so with more than four queues per port an odd port's
 * queues overlap its neighbours' queues. ostrel_xrpfc_program_breakout_mode acts only on its first
 * successful call: it sets the QoS port and queue counts and the enabled-port mask that the PF
 * drop functions walk. Threshold, TPID, flush, drain and scheduler calls are unlocked register
 * reads and writes.
 */
#include "asicpd_ostrel/ostrel_xrpfc.h"

#include <pthread.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "asicpd_ostrel/ostrel_qos.h"
#include "asicpd_ostrel/tm/ostrel_tm_internal.h"
#include "sdk/lib/pal/card_sdk.h"

// Per-port totals: words 0 to 9 hold RX pause counts and words 10 to 19 hold TX pause counts, each
// half laid out as accumulate_pause fills it.
xrpfc_port_stats_s g_xrpfc_port_stats[XRPFC_NUM_PORTS];
// Per flattened-queue totals, indexed by the XRPFC_Q_* word constants.
xrpfc_queue_stats_s g_xrpfc_queue_stats[XRPFC_NUM_QUEUES];

namespace {

// Port blocks and queue blocks, 0x1000 apart.
constexpr uint64_t PORT_BASE = 0x60241000;
// The queue blocks start 0x8000 past PORT_BASE, which is eight port strides. Example: queue_reg(5,
// Q_RX_SIZE) = 0x60249000 + 0x5000 + 0xa00 = 0x6024ea00.
constexpr uint64_t QUEUE_BASE = 0x60249000;
constexpr uint64_t BLOCK_STRIDE = 0x1000;

// Port block offsets.
constexpr uint64_t P_TX_CTRL = 0x000;
constexpr uint64_t P_TX_FLUSH = 0x004;
constexpr uint64_t P_TX_DRAIN = 0x008;
constexpr uint64_t P_RX_CTRL = 0x200;
constexpr uint64_t P_RX_FLUSH = 0x204;
constexpr uint64_t P_TPID = 0x208;
constexpr uint64_t P_RX_DRAIN = 0x238;
constexpr uint64_t P_RX_THRESH = 0x260;
constexpr uint64_t P_TX_PAUSE = 0x400;  // nine pairs: low word, high word (15 bits)
constexpr uint64_t P_TX_FLUSH_DONE = 0x600;
constexpr uint64_t P_RX_PAUSE = 0x800;
constexpr uint64_t P_RX_FLUSH_DONE = 0xa00;
// The pause pairs therefore give 47-bit counters: 32 low bits plus 15 high bits.
constexpr uint32_t PAUSE_HIGH_BITS = 15;

// Queue block offsets.
constexpr uint64_t Q_SCHED_COPY = 0x000;
constexpr uint64_t Q_TX_DISABLE = 0x004;
constexpr uint64_t Q_RX_T1 = 0x200;
constexpr uint64_t Q_RX_T23 = 0x204;
constexpr uint64_t Q_SCHED = 0x208;
constexpr uint64_t Q_BP_SELECT = 0x210;
constexpr uint64_t Q_TX_SIZE = 0x600;
constexpr uint64_t Q_TX_EMPTY = 0x618;
constexpr uint64_t Q_RX_SIZE = 0xa00;
constexpr uint64_t Q_RX_EMPTY = 0xa24;

// Globals.
constexpr uint64_t G_QUEUE_MODE[2] = {0x602400b0, 0x602400d8};
constexpr uint64_t G_PFC_CLASS[2] = {0x602400d0, 0x602400a8};

// The queue counters: low word offset, high word offset (0 for none), high bits.
struct counter_s {
    uint64_t low, high;
    uint32_t high_bits;
};
// A high offset of 0 marks a 32-bit counter that has only a low word; high_bits of 21 gives a
// 53-bit count.
constexpr counter_s TX_QUEUE_COUNTERS[4] = {{0x400, 0x404, 21}, {0x408, 0x40c, 15}, {0x410, 0x414, 8}, {0x418, 0, 0}};
constexpr counter_s RX_QUEUE_COUNTERS[6] = {{0x800, 0x804, 21}, {0x808, 0x80c, 21}, {0x810, 0x814, 15},
                                            {0x818, 0x81c, 15}, {0x820, 0, 0},      {0x824, 0x828, 8}};

struct xrpfc_locks_s {
    pthread_spinlock_t lock[XRPFC_NUM_PORTS];
    // Initialised during static construction, so each port's lock is usable before
    // ostrel_xrpfc_init runs.
    xrpfc_locks_s() {
        for (auto& l : lock) pthread_spin_init(&l, PTHREAD_PROCESS_PRIVATE);
    }
};
xrpfc_locks_s g_xrpfc_locks;

// Bit p set means port p is enabled. Only breakout programming stores this mask; the drop
// functions load it.
std::atomic<uint8_t> g_xrpfc_enabled_ports{0};
// The done flag is read and set only while g_xrpfc_breakout_mu is held.
std::atomic<bool> g_xrpfc_breakout_done{false};
std::mutex g_xrpfc_breakout_mu;

uint64_t port_reg(uint32_t port, uint64_t off) { return PORT_BASE + BLOCK_STRIDE * port + off; }
uint64_t queue_reg(uint32_t f, uint64_t off) { return QUEUE_BASE + BLOCK_STRIDE * f + off; }

// Returns the low word alone when high is 0. Otherwise it places the high word, cut to high_bits,
// above the low word. Example: high 0x8001 with 15 bits keeps 0x0001, giving 0x1_0000_0000 + low.
// high_first only chooses which half is read first.
uint64_t read_counter(uint64_t block, const counter_s& c, bool high_first) {
    if (!c.high) return pal_reg_rd32(block + c.low);
    uint32_t low, high;
    if (high_first) {
        high = pal_reg_rd32(block + c.high);
        low = pal_reg_rd32(block + c.low);
    } else {
        low = pal_reg_rd32(block + c.low);
        high = pal_reg_rd32(block + c.high);
    }
    return static_cast<uint64_t>(high & ((uint32_t{1} << c.high_bits) - 1)) << 32 | low;
}

// Adds the nine pause pairs of one direction to a half of a port entry.
void accumulate_pause(uint32_t port, uint64_t pause_off, uint64_t* half) {
    const uint64_t block = port_reg(port, pause_off);
    // Pairs 1 to 8 sit at 8 x i, read high word first; pair 0 at offsets 0 and 4 is read low word
    // first. Example: port 2's TX pair 3 is at 0x60243418 and 0x6024341c.
    for (uint32_t i = 1; i <= 8; i++) half[i] += read_counter(block, {8 * i, 8 * i + 4, PAUSE_HIGH_BITS}, true);
    half[0] += read_counter(block, {0, 4, PAUSE_HIGH_BITS}, false);
    // half[9] is rebuilt each call as the sum of pairs 1 to 8, not added to, so it stays their
    // total. Pair 0 is left out of this sum.
    half[9] = 0;
    for (uint32_t i = 1; i <= 8; i++) half[9] += half[i];
}

// The flattened queues of a port that the tables have: never past the last.
template <class F>
void for_each_port_queue(uint32_t port, F f) {
    const uint32_t qs = ostrel_pd_qos_max_pf_qs();
    // Example: with eight queues per port, port 1 covers flattened queues 4 to 11. The second
    // bound stops flattened indices from running past the queue table.
    for (uint32_t q = 0; q < qs && port * 4 + q < XRPFC_NUM_QUEUES; q++) f(q, port * 4 + q);
}

// A port's queues overlap its even neighbour's while ports have more than
// four queues.
bool port_refused(uint32_t port) {
    // Used by the queue-stat entry points, which therefore reject an odd port when ports carry
    // more than four queues.
    return port >= XRPFC_NUM_PORTS || (ostrel_pd_qos_max_pf_qs() > 4 && port % 2 == 1);
}

class port_lock_guard {
  public:
    // Indexes the lock array directly; every caller checks port < XRPFC_NUM_PORTS before
    // constructing the guard.
    explicit port_lock_guard(uint32_t port) : lock_(&g_xrpfc_locks.lock[port]) { pthread_spin_lock(lock_); }
    ~port_lock_guard() { pthread_spin_unlock(lock_); }
    port_lock_guard(const port_lock_guard&) = delete;
    port_lock_guard& operator=(const port_lock_guard&) = delete;

  private:
    pthread_spinlock_t* lock_;
};

}  // namespace

// Example: port 3, queue 2 gives 14.
uint32_t ostrel_xrpfc_flattened_pfq_get(uint32_t port, uint32_t queue) { return port * 4 + queue; }

// Adds the requested directions' hardware counts into the port's totals and into its queues'
// totals. Every shown caller holds that port's lock around this call.
void ostrel_xrpfc_port_stats_accumulate(uint8_t port, uint32_t directions) {
    const bool tx = directions & XRPFC_DIR_TX, rx = directions & XRPFC_DIR_RX;
    // An invalid port is traced once for each requested direction and nothing is read.
    if (port >= XRPFC_NUM_PORTS) {
        if (tx) OSTREL_TRACE_ERR("Invalid TM port %u", port);
        if (rx) OSTREL_TRACE_ERR("Invalid TM port %u", port);
        return;
    }
    // Sets bit 0 of each requested direction's control register before that direction's counters
    // are read.
    if (tx) ostrel_reg_field_write(port_reg(port, P_TX_CTRL), 0, 1, 1);
    if (rx) ostrel_reg_field_write(port_reg(port, P_RX_CTRL), 0, 1, 1);
    uint64_t* words = g_xrpfc_port_stats[port].words;
    if (tx) accumulate_pause(port, P_TX_PAUSE, words + 10);
    if (rx) accumulate_pause(port, P_RX_PAUSE, words);
    for_each_port_queue(port, [&](uint32_t, uint32_t f) {
        uint64_t* w = g_xrpfc_queue_stats[f].words;
        const uint64_t block = queue_reg(f, 0);
        if (tx) {
            // The four TX counters land in the consecutive words that start at XRPFC_Q_TX_BYTES,
            // and the six RX counters land in those that start at XRPFC_Q_RX_BYTES.
            for (int i = 0; i < 4; i++) w[XRPFC_Q_TX_BYTES + i] += read_counter(block, TX_QUEUE_COUNTERS[i], true);
        }
        if (rx) {
            for (int i = 0; i < 6; i++) w[XRPFC_Q_RX_BYTES + i] += read_counter(block, RX_QUEUE_COUNTERS[i], true);
        }
    });
}

// Sets *total to 0 first, unlike the PB and PRD getters, which add to it. It then accumulates each
// enabled port and sums the RX drop totals of that port's queues.
void ostrel_tm_get_pf_drops(uint64_t* total) {
    *total = 0;
    // The mask is 0 until breakout programming runs, and in that case the total stays 0.
    const uint8_t enabled = g_xrpfc_enabled_ports.load(std::memory_order_relaxed);
    for (uint32_t p = 0; p < XRPFC_NUM_PORTS; p++) {
        if (!(enabled >> p & 1)) continue;
        port_lock_guard lock(p);
        ostrel_xrpfc_port_stats_accumulate(static_cast<uint8_t>(p), XRPFC_DIR_TX | XRPFC_DIR_RX);
        for_each_port_queue(p, [&](uint32_t, uint32_t f) { *total += g_xrpfc_queue_stats[f].words[XRPFC_Q_RX_DROPS]; });
    }
}

// Touches no register: it zeroes only the RX drop word of each enabled port's queues and keeps
// their other totals.
void ostrel_tm_clear_pf_drops() {
    const uint8_t enabled = g_xrpfc_enabled_ports.load(std::memory_order_relaxed);
    for (uint32_t p = 0; p < XRPFC_NUM_PORTS; p++) {
        if (!(enabled >> p & 1)) continue;
        port_lock_guard lock(p);
        for_each_port_queue(p, [&](uint32_t, uint32_t f) { g_xrpfc_queue_stats[f].words[XRPFC_Q_RX_DROPS] = 0; });
    }
}

uint32_t ostrel_xrpfc_get_queue_stats(uint8_t port, sdk::qos::pf_stats_s* stats) {
    // A null output is reported as OSTREL_NO_OUTPUT before the port is checked.
    if (!stats) return OSTREL_NO_OUTPUT;
    if (port_refused(port)) return OSTREL_INVALID_ARG;
    port_lock_guard lock(port);
    ostrel_xrpfc_port_stats_accumulate(port, XRPFC_DIR_TX | XRPFC_DIR_RX);
    for_each_port_queue(port, [&](uint32_t q, uint32_t f) {
        // Queues beyond the output struct's arrays are skipped.
        if (q >= sdk::qos::PF_STATS_MAX_QUEUES) return;
        const uint64_t* w = g_xrpfc_queue_stats[f].words;
        sdk::qos::pf_ingress_stats_s& in = stats->ingress[q];
        in.valid = 1;
        in.queue = q;
        in.pkt_count = w[XRPFC_Q_RX_PACKETS];
        in.byte_count = w[XRPFC_Q_RX_BYTES];
        in.pkt_drop = w[XRPFC_Q_RX_DROPS];
        in.byte_drop = w[XRPFC_Q_RX_BYTE_DROPS];
        // The current RX queue size is 12 bits counted in units of 1024. Example: a raw value of 5
        // gives 5120. The TX size below has 10 bits.
        in.queue_size = uint64_t{pal_reg_rd32(queue_reg(f, Q_RX_SIZE)) & 0xfff} * 1024;
        sdk::qos::pf_egress_stats_s& out = stats->egress[q];
        out.valid = 1;
        out.queue = q;
        out.pkt_count = w[XRPFC_Q_TX_PACKETS];
        out.byte_count = w[XRPFC_Q_TX_BYTES];
        out.queue_size = uint64_t{pal_reg_rd32(queue_reg(f, Q_TX_SIZE)) & 0x3ff} * 1024;
    });
    return OSTREL_OK;
}

uint32_t ostrel_xrpfc_clear_queue_stats(uint8_t port) {
    if (port_refused(port)) return OSTREL_INVALID_ARG;
    port_lock_guard lock(port);
    // Accumulates first, then zeroes every total of the port's queues, so later reads count only
    // what is accumulated afterwards.
    ostrel_xrpfc_port_stats_accumulate(port, XRPFC_DIR_TX | XRPFC_DIR_RX);
    for_each_port_queue(port, [&](uint32_t, uint32_t f) { g_xrpfc_queue_stats[f] = {}; });
    return OSTREL_OK;
}

void ostrel_xrpfc_get_pf_xoff(uint64_t* rx, uint64_t* tx) {
    for (uint32_t k = 0; k < XRPFC_NUM_QUEUES; k++) {
        const uint64_t block = queue_reg(k, 0);
        *rx = read_counter(block, RX_QUEUE_COUNTERS[5], true);
        *tx = read_counter(block, TX_QUEUE_COUNTERS[2], true);
    }
}

// Does nothing and reports success.
uint32_t tm_enable_uplink_pf_port() { return OSTREL_OK; }

uint32_t ostrel_xrpfc_get_pause_stats(uint8_t port, xrpfc_port_stats_s* stats) {
    if (port >= XRPFC_NUM_PORTS || !stats) return OSTREL_INVALID_ARG;
    port_lock_guard lock(port);
    // Both directions are accumulated before the whole port entry is copied out.
    ostrel_xrpfc_port_stats_accumulate(port, XRPFC_DIR_TX | XRPFC_DIR_RX);
    *stats = g_xrpfc_port_stats[port];
    return OSTREL_OK;
}

uint32_t ostrel_xrpfc_clear_pause_stats(uint8_t port) {
    if (port >= XRPFC_NUM_PORTS) return OSTREL_INVALID_ARG;
    port_lock_guard lock(port);
    ostrel_xrpfc_port_stats_accumulate(port, XRPFC_DIR_TX | XRPFC_DIR_RX);
    g_xrpfc_port_stats[port] = {};
    return OSTREL_OK;
}

uint32_t ostrel_xrpfc_get_stats(uint8_t port, uint32_t directions, xrpfc_stats_s* stats) {
    if (!stats || port >= XRPFC_NUM_PORTS) return OSTREL_INVALID_ARG;
    port_lock_guard lock(port);
    // Only the requested directions are accumulated. The copies go to the same port index and
    // flattened-queue indices as the global tables, so stats must have room for every queue.
    ostrel_xrpfc_port_stats_accumulate(port, directions);
    stats->port[port] = g_xrpfc_port_stats[port];
    for_each_port_queue(port, [&](uint32_t, uint32_t f) { stats->queue[f] = g_xrpfc_queue_stats[f]; });
    return OSTREL_OK;
}

uint32_t ostrel_xrpfc_set_queue_rx_threshold(uint32_t qid, uint32_t t1, uint32_t t2, uint32_t t3) {
    if (qid >= XRPFC_NUM_QUEUES) {
        OSTREL_TRACE_ERR("Set queue RX threshold, invalid qid %u", qid);
        return OSTREL_INVALID_ARG;
    }
    // t1 goes into bits 0 to 11. In the second register, t2 fills bits 0 to 11 and t3 fills bits
    // 12 to 23, while the top byte is kept. Example: t2 128 and t3 120 give 0x78080.
    ostrel_reg_field_write(queue_reg(qid, Q_RX_T1), 0, 12, t1);
    const uint64_t reg = queue_reg(qid, Q_RX_T23);
    pal_reg_wr32(reg, (pal_reg_rd32(reg) & 0xff000000) | (t2 & 0xfff) | (t3 & 0xfff) << 12);
    return OSTREL_OK;
}

uint32_t ostrel_xrpfc_get_queue_rx_threshold(uint32_t qid, uint32_t* t1, uint32_t* t2, uint32_t* t3) {
    if (qid >= XRPFC_NUM_QUEUES) {
        OSTREL_TRACE_ERR("Get queue RX threshold, invalid qid %u", qid);
        return OSTREL_INVALID_ARG;
    }
    *t1 = pal_reg_rd32(queue_reg(qid, Q_RX_T1)) & 0xfff;
    const uint32_t w = pal_reg_rd32(queue_reg(qid, Q_RX_T23));
    *t2 = w & 0xfff;
    *t3 = (w >> 12) & 0xfff;
    return OSTREL_OK;
}

uint32_t ostrel_xrpfc_headroom_get(uint32_t qid, uint32_t* headroom) {
    uint32_t t1, t2, t3;
    const uint32_t rc = ostrel_xrpfc_get_queue_rx_threshold(qid, &t1, &t2, &t3);
    if (rc != OSTREL_OK) {
        OSTREL_TRACE_ERR("Failed to get XRPFC headroom for queue %u, err %u", qid, rc);
        return rc;
    }
    *headroom = t1 - t2;
    return OSTREL_OK;
}

uint32_t ostrel_xrpfc_set_port_rx_threshold(uint32_t port, uint32_t a, uint32_t b) {
    if (port >= XRPFC_NUM_PORTS) {
        OSTREL_TRACE_ERR("Set port RX threshold, invalid port id %u", port);
        return OSTREL_INVALID_ARG;
    }
    const uint64_t reg = port_reg(port, P_RX_THRESH);
    // Same layout as the queue T23 register. Example: the init value 2500 (0x9c4) for both gives
    // 0x9c49c4.
    pal_reg_wr32(reg, (pal_reg_rd32(reg) & 0xff000000) | (a & 0xfff) | (b & 0xfff) << 12);
    return OSTREL_OK;
}

uint32_t ostrel_xrpfc_get_port_rx_threshold(uint32_t port, uint32_t* a, uint32_t* b) {
    if (port >= XRPFC_NUM_PORTS) {
        OSTREL_TRACE_ERR("Get port RX threshold, invalid port id %u", port);
        return OSTREL_INVALID_ARG;
    }
    const uint32_t w = pal_reg_rd32(port_reg(port, P_RX_THRESH));
    *a = w & 0xfff;
    *b = (w >> 12) & 0xfff;
    return OSTREL_OK;
}

uint32_t ostrel_xrpfc_set_port_tpid(uint32_t port, uint16_t tpid, bool flag, uint8_t byte, uint8_t three) {
    if (port >= XRPFC_NUM_PORTS) {
        OSTREL_TRACE_ERR("Set port tpid, invalid port id %u", port);
        return OSTREL_INVALID_ARG;
    }
    const uint64_t reg = port_reg(port, P_TPID);
    // Bits 0 to 15 hold tpid, bit 16 holds flag, bits 17 to 24 hold byte and bits 25 to 27 hold
    // three; bits 28 to 31 are kept. Example: the init call gives 0x38100.
    const uint32_t w = (pal_reg_rd32(reg) & 0xf0000000) | tpid | uint32_t{flag} << 16 | uint32_t{byte} << 17 |
                       uint32_t(three & 7) << 25;
    pal_reg_wr32(reg, w);
    return OSTREL_OK;
}

uint32_t ostrel_xrpfc_get_port_tpid(uint32_t port, uint16_t* tpid, bool* flag, uint8_t* byte, uint8_t* three) {
    if (port >= XRPFC_NUM_PORTS) {
        OSTREL_TRACE_ERR("Get port tpid, invalid port id %u", port);
        return OSTREL_INVALID_ARG;
    }
    const uint32_t w = pal_reg_rd32(port_reg(port, P_TPID));
    *tpid = static_cast<uint16_t>(w);
    *flag = (w >> 16) & 1;
    *byte = static_cast<uint8_t>(w >> 17);
    *three = (w >> 25) & 7;
    return OSTREL_OK;
}

uint32_t ostrel_xrpfc_set_num_queues(uint32_t num_queues) {
    // Any count of 5 or more selects mode 1; get then reports 8, and otherwise 4.
    for (uint64_t reg : G_QUEUE_MODE) pal_reg_wr32(reg, num_queues >= 5 ? 1 : 0);
    return OSTREL_OK;
}

uint32_t ostrel_xrpfc_get_num_queues(uint32_t* num_queues) {
    *num_queues = pal_reg_rd32(G_QUEUE_MODE[0]) & 1 ? 8 : 4;
    return OSTREL_OK;
}

uint32_t ostrel_xrpfc_get_bp_select(uint32_t queue, uint32_t* value) {
    if (queue >= XRPFC_NUM_QUEUES) {
        OSTREL_TRACE_ERR("Get BP select, invalid queue %u", queue);
        *value = 0;
        return OSTREL_INVALID_ARG;
    }
    *value = pal_reg_rd32(queue_reg(queue, Q_BP_SELECT)) & 3;
    return OSTREL_OK;
}

uint32_t ostrel_xrpfc_enable_xoff(uint32_t queue, uint32_t value) {
    if (queue >= XRPFC_NUM_QUEUES) {
        OSTREL_TRACE_ERR("Enable xoff, invalid queue %u", queue);
        return OSTREL_INVALID_ARG;
    }
    // Only the low two bits are written; init sets each queue to 1.
    pal_reg_wr32(queue_reg(queue, Q_BP_SELECT), value & 3);
    return OSTREL_OK;
}

namespace {

uint32_t port_write(uint32_t port, uint64_t off, uint32_t value, const char* what) {
    if (port >= XRPFC_NUM_PORTS) {
        OSTREL_TRACE_ERR("%s, invalid port id %u", what, port);
        return OSTREL_INVALID_ARG;
    }
    pal_reg_wr32(port_reg(port, off), value);
    return OSTREL_OK;
}

uint32_t port_read(uint32_t port, uint64_t off, uint32_t mask, uint32_t* value, const char* what) {
    if (port >= XRPFC_NUM_PORTS) {
        OSTREL_TRACE_ERR("%s, invalid port id %u", what, port);
        return OSTREL_INVALID_ARG;
    }
    *value = pal_reg_rd32(port_reg(port, off)) & mask;
    return OSTREL_OK;
}

}  // namespace

uint32_t ostrel_xrpfc_rx_port_flush(uint32_t port, uint32_t value) {
    return port_write(port, P_RX_FLUSH, value & 0xff, "RX port flush");
}
uint32_t ostrel_xrpfc_tx_port_flush(uint32_t port, uint32_t value) {
    return port_write(port, P_TX_FLUSH, value & 0xff, "TX port flush");
}

uint32_t ostrel_xrpfc_rx_port_flush_done(uint32_t port) {
    uint32_t done = 0;
    // An invalid port is traced inside port_read and leaves done at 0, so callers see 0 rather
    // than an error code.
    port_read(port, P_RX_FLUSH_DONE, 1, &done, "RX port flush done");
    return done;
}
uint32_t ostrel_xrpfc_tx_port_flush_done(uint32_t port) {
    uint32_t done = 0;
    port_read(port, P_TX_FLUSH_DONE, 1, &done, "TX port flush done");
    return done;
}

uint32_t ostrel_xrpfc_set_rx_drain_threshold(uint32_t port, uint32_t value) {
    // The drain thresholds keep 9 bits, 0 to 511.
    return port_write(port, P_RX_DRAIN, value & 0x1ff, "Set RX drain threshold");
}
uint32_t ostrel_xrpfc_set_tx_drain_threshold(uint32_t port, uint32_t value) {
    return port_write(port, P_TX_DRAIN, value & 0x1ff, "Set TX drain threshold");
}
uint32_t ostrel_xrpfc_get_rx_drain_threshold(uint32_t port, uint32_t* value) {
    return port_read(port, P_RX_DRAIN, 0x1ff, value, "Get RX drain threshold");
}
uint32_t ostrel_xrpfc_get_tx_drain_threshold(uint32_t port, uint32_t* value) {
    return port_read(port, P_TX_DRAIN, 0x1ff, value, "Get TX drain threshold");
}

uint32_t ostrel_xrpfc_is_rx_queue_empty(uint32_t queue) {
    // Bit 0 of the empty register; an out-of-range queue gives 0.
    return queue < XRPFC_NUM_QUEUES ? pal_reg_rd32(queue_reg(queue, Q_RX_EMPTY)) & 1 : 0;
}
uint32_t ostrel_xrpfc_is_tx_queue_empty(uint32_t queue) {
    return queue < XRPFC_NUM_QUEUES ? pal_reg_rd32(queue_reg(queue, Q_TX_EMPTY)) & 1 : 0;
}

uint32_t ostrel_xrpfc_q_sched_program(uint32_t queue, uint32_t mode, uint32_t weight, uint32_t level) {
    if (queue >= XRPFC_NUM_QUEUES) {
        OSTREL_TRACE_ERR("Scheduler program, invalid PF Q %u", queue);
        return OSTREL_INVALID_ARG;
    }
    // The weight's low 11 bits go into bits 1 to 11. Mode 2 sets bit 0 and puts level into bits 12
    // to 14, with 0 taken as 1; any other mode sets bit 12 only. Example: mode 2, weight 10 and
    // level 0 give 0x1015.
    uint32_t word = (weight * 2) & 0xffe;
    if (mode == 2) {
        word |= 1 | ((level ? level : 1) & 7) << 12;
    } else {
        word |= 1 << 12;
    }
    // The same word goes to both scheduler registers, Q_SCHED first.
    pal_reg_wr32(queue_reg(queue, Q_SCHED), word);
    pal_reg_wr32(queue_reg(queue, Q_SCHED_COPY), word);
    return OSTREL_OK;
}

uint32_t ostrel_xrpfc_pfc_program(uint32_t port, uint32_t queue, uint32_t cos, bool enable) {
    if (cos > 7) {
        OSTREL_TRACE_ERR("PFC program, invalid COS %u", cos);
        // Returns the literal 8 for a COS above 7 instead of an OSTREL code.
        return 8;
    }
    // Bit 24, the port in bits 16 to 18, the queue in bits 8 to 10, and bit cos when enable is
    // set. Example: port 1, queue 3, cos 3 enabled gives 0x1010308.
    const uint32_t word = 1 << 24 | (port & 7) << 16 | (queue & 7) << 8 | (enable ? 1u << cos : 0);
    for (uint64_t reg : G_PFC_CLASS) pal_reg_wr32(reg, word);
    return OSTREL_OK;
}

uint32_t ostrel_xrpfc_tx_enable(uint32_t port, bool enable) {
    // An invalid port returns success without writing.
    if (port >= XRPFC_NUM_PORTS) return OSTREL_OK;
    for_each_port_queue(port, [&](uint32_t, uint32_t f) { pal_reg_wr32(queue_reg(f, Q_TX_DISABLE), enable ? 0 : 1); });
    return OSTREL_OK;
}

uint32_t ostrel_xrpfc_init() {
    for (uint32_t p = 0; p < XRPFC_NUM_PORTS; p++) {
        // Defaults per port: TPID 0x8100 with flag and byte set, both RX thresholds at 2500, and
        // bit 1 set in both control registers.
        ostrel_xrpfc_set_port_tpid(p, 0x8100, true, 1, 0);
        ostrel_xrpfc_set_port_rx_threshold(p, 2500, 2500);
        ostrel_reg_field_write(port_reg(p, P_TX_CTRL), 1, 1, 1);
        ostrel_reg_field_write(port_reg(p, P_RX_CTRL), 1, 1, 1);
        pthread_spin_init(&g_xrpfc_locks.lock[p], PTHREAD_PROCESS_PRIVATE);
    }
    for (uint32_t q = 0; q < XRPFC_NUM_QUEUES; q++) {
        ostrel_xrpfc_enable_xoff(q, 1);
        ostrel_xrpfc_set_queue_rx_threshold(q, 256, 128, 120);
    }
    return OSTREL_OK;
}

// The first argument is ignored. The mutex and the done flag let only the first supported mode
// take effect. An unknown mode returns OSTREL_NO_OUTPUT without setting the flag, so a later call
// can still program.
uint32_t ostrel_xrpfc_program_breakout_mode(uint32_t, uint32_t mode) {
    std::lock_guard<std::mutex> lock(g_xrpfc_breakout_mu);
    if (g_xrpfc_breakout_done.load(std::memory_order_relaxed)) return OSTREL_OK;
    uint32_t ports, queues;
    uint8_t enabled;
    switch (mode) {
        case 0: case 6: case 9: ports = 1, queues = 8, enabled = 0x01; break;
        // The enabled masks space ports as ostrel_tm_pf_queue_map expects: two ports are 0 and 4
        // (0x11), and four ports are the even ones (0x55).
        case 3: case 7: ports = 2, queues = 8, enabled = 0x11; break;
        case 4: case 8: case 10: ports = 4, queues = 8, enabled = 0x55; break;
        case 5: ports = 8, queues = 4, enabled = 0xff; break;
        default: return OSTREL_NO_OUTPUT;
    }
    ostrel_pd_qos_set_num_pf_ports(ports);
    ostrel_pd_qos_set_max_pf_qs(queues);
    g_xrpfc_enabled_ports.store(enabled, std::memory_order_relaxed);
    ostrel_xrpfc_set_num_queues(queues);
    for (uint32_t p = 0; p < ports; p++) {
        for (uint32_t q = 0; q < queues; q++) ostrel_xrpfc_pfc_program(p, q, 0, false);
    }
    // Stored last, after the QoS counts, the mask and the register writes.
    g_xrpfc_breakout_done.store(true, std::memory_order_relaxed);
    return OSTREL_OK;
}
