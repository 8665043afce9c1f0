#include <unistd.h>

#include <atomic>

#include "asicpd_ostrel/ostrel_qos.h"
#include "asicpd_ostrel/tm/ostrel_tm_internal.h"
#include "sdk/lib/pal/card_sdk.h"

pthread_spinlock_t g_tm_ctx_;
pthread_spinlock_t* g_tm_ctx = nullptr;

namespace {

// Process that initialised g_tm_ctx_: its pid, or its pid negated while it
// initialises. Another pid (a forked child's parent) means the lock must be
// initialised again; the same pid means a worker may hold it, so it is left
// alone.
std::atomic<pid_t> g_tm_ctx_owner{0};

// A port monitor window: a group or PB port field, a queue index field
// (bits 0-14), and a 2-word data register holding a 40-bit counter.
struct counter_window_s {
    uint64_t sel_port;
    uint32_t port_first, port_width;
    uint64_t sel_index;
    uint64_t data;
};
constexpr counter_window_s IQ_WINDOW{0x41e43118, 3, 2, 0x41e43108, 0x41e43110};
constexpr counter_window_s OQ_WINDOW{0x41c0a1b8, 2, 3, 0x41c0a1a4, 0x41c0a1b0};

// Per-queue peak occupancy registers by PB port (0 for none).
constexpr uint64_t PEAK_IN_BASE[OSTREL_TM_NUM_PB_PORTS] = {0x41e40280, 0, 0x41e40a80, 0x41e40e80, 0x41e41280,
                                                             0x41e41680};
constexpr uint64_t PEAK_OUT_BASE[OSTREL_TM_NUM_PB_PORTS] = {0x41c00580, 0, 0x41c00d00, 0x41c01100, 0x41c01500,
                                                              0x41c01900};

// A queue past the register block would reach the next block's registers.
uint64_t peak_reg(const uint64_t (&bases)[OSTREL_TM_NUM_PB_PORTS], uint32_t pb_port, uint32_t queue) {
    if (pb_port >= OSTREL_TM_NUM_PB_PORTS || queue >= OSTREL_TM_NUM_QUEUES) return 0;
    return bases[pb_port] ? bases[pb_port] + 4 * queue : 0;
}

// One locked window sequence: the counter of the selection, or with clear
// a zero write of it.
uint64_t counter_window(const counter_window_s& w, uint32_t port, uint32_t index, bool clear) {
    uint32_t data[2] = {};
    ostrel_tm_lock_guard lock;
    ostrel_reg_field_write(w.sel_port, w.port_first, w.port_width, port);
    ostrel_reg_field_write(w.sel_index, 0, 15, index);
    if (clear) {
        pal_reg_wr32w(w.data, data, 2);
    } else {
        pal_reg_rd32w(w.data, data, 2);
    }
    return ostrel_counter40(data, 0);
}

}  // namespace

void ostrel_tm_utils_init() {
    const pid_t me = getpid();
    pid_t seen = g_tm_ctx_owner.load(std::memory_order_acquire);
    while (seen != me) {
        if (seen == -me) {
            g_tm_ctx_owner.wait(seen, std::memory_order_acquire);
        } else if (g_tm_ctx_owner.compare_exchange_weak(seen, -me, std::memory_order_acq_rel)) {
            pthread_spin_init(&g_tm_ctx_, PTHREAD_PROCESS_SHARED);
            g_tm_ctx = &g_tm_ctx_;
            g_tm_ctx_owner.store(me, std::memory_order_release);
            g_tm_ctx_owner.notify_all();
            return;
        }
        seen = g_tm_ctx_owner.load(std::memory_order_acquire);
    }
}

ostrel_tm_lock_guard::ostrel_tm_lock_guard() {
    // A caller that skipped the set-up gets it here rather than a null lock;
    // the acquire makes the set-up's store of g_tm_ctx visible.
    if (g_tm_ctx_owner.load(std::memory_order_acquire) <= 0) ostrel_tm_utils_init();
    lock_ = g_tm_ctx;
    pthread_spin_lock(lock_);
}

ostrel_tm_lock_guard::~ostrel_tm_lock_guard() { pthread_spin_unlock(lock_); }

bool ostrel_tm_is_valid_port(uint32_t tm_port) { return tm_port < OSTREL_TM_MAX_PORTS && tm_port != 8; }

tm_port_type_e asic_tm_port_type(uint32_t tm_port) {
    if (tm_port < OSTREL_TM_NUM_PF_PORTS) return TM_PORT_TYPE_UPLINK;
    if (tm_port == 9 || tm_port == 10) return TM_PORT_TYPE_DMA;
    if (tm_port == 11) return TM_PORT_TYPE_P4IG;
    return TM_PORT_TYPE_P4EG;
}

uint32_t asic_tm_to_pb_port_type(tm_port_type_e type) {
    static constexpr uint32_t pb_type[] = {0, 1, 2, 3};
    return type < 4 ? pb_type[type] : 255;
}

uint32_t ostrel_tm_port_to_pb_port(uint32_t tm_port) {
    if (tm_port < OSTREL_TM_NUM_PF_PORTS) return 0;
    if (tm_port == 8) return OSTREL_TM_NO_PB_PORT;
    return tm_port - 7;
}

bool ostrel_tm_pf_queue_map(uint32_t port, uint32_t queue, uint32_t* flattened) {
    const uint32_t ports = ostrel_pd_qos_num_pf_ports();
    bool has_queues = (ports == 1 && port == 0) || (ports == 2 && port % 4 == 0) || (ports == 4 && port % 2 == 0) ||
                      ports == 8;
    if (port >= OSTREL_TM_NUM_PF_PORTS || !has_queues || queue >= ostrel_pd_qos_max_pf_qs()) return false;
    *flattened = port * 4 + queue;
    return true;
}

uint32_t ostrel_tm_uplink_flattened_oq_get(uint32_t port, uint32_t queue) { return port * 4 + queue; }
uint32_t ostrel_tm_uplink_flattened_iq_get(uint32_t port, uint32_t queue) { return port * 4 + queue; }

uint32_t ostrel_tm_get_pf_stats_range_q_range(uint32_t pf_port, uint8_t* first, uint8_t* last) {
    uint32_t f;
    if (!ostrel_tm_pf_queue_map(pf_port, 0, &f)) return OSTREL_INVALID_ARG;
    *first = static_cast<uint8_t>(f);
    *last = static_cast<uint8_t>(f + ostrel_pd_qos_max_pf_qs() - 1);
    return OSTREL_OK;
}

int32_t ostrel_reg_field_write(uint64_t reg, uint32_t first, uint32_t width, uint32_t value) {
    const uint32_t mask = ((width < 32 ? (uint32_t{1} << width) : 0) - 1) << first;
    uint32_t word = pal_reg_rd32(reg);
    word = (word & ~mask) | ((value << first) & mask);
    return pal_reg_wr32(reg, word);
}

uint64_t ostrel_tm_iq_counter_read(uint32_t group, uint32_t index) {
    return counter_window(IQ_WINDOW, group, index, false);
}

uint64_t ostrel_tm_oq_counter_read(uint32_t pb_port, uint32_t index) {
    return counter_window(OQ_WINDOW, pb_port, index, false);
}

void ostrel_tm_clear_iq_counters(uint32_t group, uint32_t index) { counter_window(IQ_WINDOW, group, index, true); }

void ostrel_tm_clear_oq_counters(uint32_t pb_port, uint32_t index) { counter_window(OQ_WINDOW, pb_port, index, true); }

namespace {

// One peak register access under the lock: its value (mask) or, with clear,
// a zero write; a PB port without peak registers traces what was asked.
uint32_t peak_access(const uint64_t (&bases)[OSTREL_TM_NUM_PB_PORTS], uint32_t pb_port, uint32_t queue,
                     uint32_t mask, bool clear, const char* what) {
    ostrel_tm_lock_guard lock;
    const uint64_t reg = peak_reg(bases, pb_port, queue);
    if (!reg) {
        OSTREL_TRACE_ERR("Invalid PB port %u %s", pb_port, what);
        return 0;
    }
    if (clear) {
        pal_reg_wr32(reg, 0);
        return 0;
    }
    return pal_reg_rd32(reg) & mask;
}

}  // namespace

uint32_t ostrel_tm_get_peak_occ_in(uint32_t pb_port, uint32_t queue) {
    return peak_access(PEAK_IN_BASE, pb_port, queue, 0xffff, false, "to get peak occ in");
}

uint32_t ostrel_tm_get_peak_occ_out(uint32_t pb_port, uint32_t queue) {
    return peak_access(PEAK_OUT_BASE, pb_port, queue, 0x7fff, false, "to get peak occ out");
}

void ostrel_tm_clear_peak_occ_in(uint32_t pb_port, uint32_t queue) {
    peak_access(PEAK_IN_BASE, pb_port, queue, 0, true, "for clearing peak occ in");
}

void ostrel_tm_clear_peak_occ_out(uint32_t pb_port, uint32_t queue) {
    peak_access(PEAK_OUT_BASE, pb_port, queue, 0, true, "for clearing peak occ out");
}
