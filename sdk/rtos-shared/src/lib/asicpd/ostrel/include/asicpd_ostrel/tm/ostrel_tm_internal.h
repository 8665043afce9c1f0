// Shared by the traffic-manager and PFC sources of the chip layer only: the
// TM-to-PB port conversion, the wide-register bit helpers, the
// traffic-manager lock and its select/data windows.
#pragma once

#include <pthread.h>

#include <cstdint>

#include "asicpd_ostrel/ostrel_tm.h"
#include "sdk/lib/logger/logger.h"

// Chip-layer traces: module 1, level 1 for errors, 5 for diagnostics.
constexpr uint32_t OSTREL_TRACE_MODULE = 1;
#define OSTREL_TRACE_ERR(fmt, ...) SDK_TRACE(OSTREL_TRACE_MODULE, SDK_TRACE_ERR, fmt __VA_OPT__(, ) __VA_ARGS__)
#define OSTREL_TRACE_DEBUG(fmt, ...) \
    SDK_TRACE(OSTREL_TRACE_MODULE, SDK_TRACE_VERBOSE, fmt __VA_OPT__(, ) __VA_ARGS__)

constexpr uint32_t OSTREL_OK = 0;
constexpr uint32_t OSTREL_INVALID_ARG = 2;
constexpr uint32_t OSTREL_NO_OUTPUT = 255;

constexpr uint32_t OSTREL_TM_NO_PB_PORT = 8;  // what TM port 8 converts to
constexpr uint32_t OSTREL_TM_NUM_PF_PORTS = 8;
constexpr uint32_t OSTREL_TM_NUM_PF_QUEUES = 32;  // flattened PF queues

// precondition: tm_port < (12 + 1)
uint32_t ostrel_tm_port_to_pb_port(uint32_t tm_port);

// Bits [first, first + width) of a wide register, width at most 64.
inline uint64_t ostrel_bits(const uint32_t* words, uint32_t first, uint32_t width) {
    uint64_t v = 0;
    for (uint32_t i = 0; i < width; i++) {
        const uint32_t k = first + i;
        v |= static_cast<uint64_t>((words[k / 32] >> (k % 32)) & 1) << i;
    }
    return v;
}
inline void ostrel_set_bits(uint32_t* words, uint32_t first, uint32_t width, uint64_t value) {
    for (uint32_t i = 0; i < width; i++) {
        const uint32_t k = first + i;
        const uint32_t mask = uint32_t{1} << (k % 32);
        words[k / 32] = (value >> i) & 1 ? (words[k / 32] | mask) : (words[k / 32] & ~mask);
    }
}
// Counter c of a counter register (40-bit counters at bit offsets 0, 40, 80, 120).
inline uint64_t ostrel_counter40(const uint32_t* words, uint32_t c) { return ostrel_bits(words, 40 * c, 40); }

// Holds the traffic-manager lock for one complete window sequence.
class ostrel_tm_lock_guard {
  public:
    ostrel_tm_lock_guard();
    ~ostrel_tm_lock_guard();
    ostrel_tm_lock_guard(const ostrel_tm_lock_guard&) = delete;
    ostrel_tm_lock_guard& operator=(const ostrel_tm_lock_guard&) = delete;

  private:
    pthread_spinlock_t* lock_;
};

extern pthread_spinlock_t g_tm_ctx_;
extern pthread_spinlock_t* g_tm_ctx;

// Read-modify-write of one register field (a select field, a knob); the
// other bits keep their values. A select field is written with the
// traffic-manager lock held.
int32_t ostrel_reg_field_write(uint64_t reg, uint32_t first, uint32_t width, uint32_t value);
// The counter windows, each one locked sequence; the value is bits 0-39.
uint64_t ostrel_tm_iq_counter_read(uint32_t group, uint32_t index);
uint64_t ostrel_tm_oq_counter_read(uint32_t pb_port, uint32_t index);
// The peak occupancy registers of a PB port, under the lock; 0 (and a trace)
// for a PB port without them.
uint32_t ostrel_tm_get_peak_occ_in(uint32_t pb_port, uint32_t queue);

// The PF queue mapping rule of TM ports 0 to 7: true with the flattened PF
// queue when the current PF layout gives the port that queue.
bool ostrel_tm_pf_queue_map(uint32_t port, uint32_t queue, uint32_t* flattened);
