// What the API and the commands call of the chip layer without naming the
// chip: the traffic-manager and PF-statistics forwarders of sdk::asic::pd,
// and three direct chip knobs of the pipeline debug commands. The caller has
// mapped its card for register access.
#pragma once

#include <cstdint>

#include "asicpd_ostrel/ostrel_tm.h"
#include "asicpd_ostrel/ostrel_xrpfc.h"

namespace sdk::asic::pd {

uint32_t asicpd_tm_debug_stats_get(uint32_t tm_port, sdk::qos::tm_debug_stats_s* stats, bool reset);
uint32_t asicpd_tm_debug_stats_summary_get(sdk::qos::tm_debug_stats_summary_s* summary);
uint32_t asicpd_tm_debug_stats_summary_reset();
// stats points to a tm_queue_stats_s.
uint32_t asicpd_queue_stats_get(uint32_t tm_port, void* stats);
uint32_t asicpd_queue_stats_clear(uint32_t tm_port);
bool asicpd_tm_port_valid(uint32_t tm_port);
// Reads (when stats is given) and then clears (when asked) the PF queue
// statistics of PF port (port mod 256); 0. A port that is not a PF port
// touches nothing.
uint32_t asicpd_pf_stats_get(uint32_t port, sdk::qos::pf_stats_s* stats, bool clear);

}  // namespace sdk::asic::pd

// The datapath knobs return 0, or non-zero when a register could not be read
// or written (the knob may then be half set).
//
// Pipeline packet drop: enable with a 12-bit value, or disable (the value
// stays). Messages on stderr when the register cannot be read or written.
uint32_t asic_set_packet_drop(bool enable, uint32_t value);
// Invalidate coalescing of the 16 cache instances: (value / 2) into every
// instance's value field, then the enable bits; every write is tried.
uint32_t asic_set_invalidate_coalesce(bool enable, uint32_t value);
uint32_t asic_set_dcache_update(bool enable);
