// Per-queue state of one TM port (port monitors, occupancies, depths, peaks)
// through the select/data windows under the traffic-manager lock, and the
// packet buffer's XOFF view.
#include <cstddef>
#include <cstring>

#include "asicpd_ostrel/ostrel_qos.h"
#include "asicpd_ostrel/ostrel_xrpfc.h"
#include "asicpd_ostrel/tm/ostrel_tm_internal.h"
#include "sdk/lib/pal/card_sdk.h"

namespace {

// Input buffer occupancy window.
constexpr uint64_t OCC_SEL = 0x41e42e28;   // bits 0-16
constexpr uint64_t OCC_DATA = 0x41e42e70;  // 3 words
// Output-queue depth window.
constexpr uint64_t DEPTH_SEL = 0x41c0a27c;   // bits 0-8: queue in 3-8, PB port in 0-2
constexpr uint64_t DEPTH_DATA = 0x41c0a280;  // 3 words, depth in bits 0-14

// Live XOFF: input side per PB port, then the output side added per port.
constexpr uint64_t XOFF_IN = 0x41e43420;  // + 4 x PB port
// PB port 1 has no output-side XOFF register; its 0 entry makes the merge loop in
// ostrel_get_pb_pf_xoff skip it.
constexpr uint64_t XOFF_OUT[OSTREL_TM_NUM_PB_PORTS] = {0x41c0a720, 0, 0x41c0a724, 0x41c0a728, 0x41c0a72c, 0x41c0a730};

// The queue-clear classes of TM ports 0 to 12 (port 8 counts as an uplink).
constexpr tm_port_type_e CLEAR_CLASS[OSTREL_TM_MAX_PORTS] = {
    TM_PORT_TYPE_UPLINK, TM_PORT_TYPE_UPLINK, TM_PORT_TYPE_UPLINK, TM_PORT_TYPE_UPLINK, TM_PORT_TYPE_UPLINK,
    TM_PORT_TYPE_UPLINK, TM_PORT_TYPE_UPLINK, TM_PORT_TYPE_UPLINK, TM_PORT_TYPE_UPLINK, TM_PORT_TYPE_DMA,
    TM_PORT_TYPE_DMA,    TM_PORT_TYPE_P4IG,   TM_PORT_TYPE_P4EG,
};

// IQ counter window group and index of a non-PF TM port (8 to 12).
uint32_t iq_group(uint32_t tm_port) { return tm_port == 8 ? 0 : (tm_port - 7) / 2; }
// Two TM ports share each counter group, the second at indices 32 to 63: port 9 gives group 1
// offset 0, port 10 group 1 offset 32, port 11 group 2 offset 0, port 12 group 2 offset 32, and
// port 8 group 0 offset 0.
uint32_t iq_offset(uint32_t tm_port) { return tm_port == 8 ? 0 : 32 * ((tm_port - 7) % 2); }

// The occupancy select word of a queue (TM ports 0 to 7 give their
// flattened PF queue).
uint32_t occupancy_select(uint32_t tm_port, uint32_t queue) {
    uint32_t kind = 0, q = queue % 64, group = 0, high = 0;
    if (tm_port < 8) {
        q = queue;  // the flattened PF queue, below 32
        // Flattened queues 0 to 7 are their own group, and higher ones fold onto groups 0 to 3:
        // queue 13 gives group 1.
        group = queue < 8 ? queue : queue % 4;
    } else if (tm_port == 9 || tm_port == 10) {
        kind = 1;
        if (queue <= 31) {
            // Port 9 spreads queues over groups 8 to 15, port 10 over 8 to 11: queue 10 gives
            // group 10 on both.
            group = 8 + (tm_port == 9 ? queue % 8 : queue % 4);
            high = 2;
        }
    } else if (tm_port >= 11) {
        kind = 2;
        group = 16 + queue % 8;
        high = 3;
    }
    // Layout: bit 0 set, kind in bits 1-2, queue in 3-8, group in 9-13, high in 14-15. Port 11
    // queue 3 gives 1 + 4 + 24 + 19x512 + 3x16384 = 58909.
    return 1 | kind << 1 | (q & 0x3f) << 3 | (group & 0x1f) << 9 | high << 14;
}

uint32_t mapping_failed_iq(uint32_t tm_port, uint32_t queue) {
    OSTREL_TRACE_DEBUG("Failed to get PF to PB iq mapping for port %u iq %u, err %u", tm_port, queue,
                       OSTREL_INVALID_ARG);
    return OSTREL_INVALID_ARG;
}

}  // namespace

// PF ports read counter group 0 at their flattened queue; ports 8 to 12 use their group and offset
// with the queue cut to 8 bits, so port 10 queue 5 reads group 1 index 37. A failed mapping leaves
// *count unwritten.
uint32_t ostrel_tm_get_input_port_monitor(uint32_t tm_port, uint32_t queue, uint64_t* count) {
    if (tm_port >= OSTREL_TM_MAX_PORTS) return OSTREL_INVALID_ARG;
    uint32_t group = 0, index;
    if (tm_port < 8) {
        if (!ostrel_tm_pf_queue_map(tm_port, queue, &index)) return mapping_failed_iq(tm_port, queue);
    } else {
        group = iq_group(tm_port);
        index = (queue & 0xff) + iq_offset(tm_port);
    }
    *count = ostrel_tm_iq_counter_read(group, index);
    return OSTREL_OK;
}

// The counter's PB index is 0 for TM ports 0 to 8 and tm_port - 7 above, so port 11 reads PB port
// 4. PF ports use the flattened queue, the others the queue cut to 8 bits.
uint32_t ostrel_tm_get_output_port_monitor(uint32_t tm_port, uint32_t queue, uint64_t* count) {
    if (tm_port >= OSTREL_TM_MAX_PORTS) return OSTREL_INVALID_ARG;
    uint32_t index = queue & 0xff;
    if (tm_port < 8 && !ostrel_tm_pf_queue_map(tm_port, queue, &index)) {
        OSTREL_TRACE_DEBUG("Failed to get PF to PB iq mapping for port %u oq %u, err %u", tm_port, queue,
                           OSTREL_INVALID_ARG);
        return OSTREL_INVALID_ARG;
    }
    const uint32_t pb = tm_port <= 8 ? 0 : tm_port - 7;
    *count = ostrel_tm_oq_counter_read(pb, index);
    return OSTREL_OK;
}

// The select write and the three-word data read happen under one lock hold, so another thread
// cannot move the window between them. Values are in cells; ostrel_populate_queue_stats scales
// them to bytes.
uint32_t ostrel_tm_get_input_buffer_occupancy(uint32_t tm_port, uint32_t queue, uint32_t occupancy[6]) {
    if (tm_port >= OSTREL_TM_MAX_PORTS) return OSTREL_INVALID_ARG;
    uint32_t q = queue;
    if (tm_port < 8 && !ostrel_tm_pf_queue_map(tm_port, queue, &q)) return mapping_failed_iq(tm_port, queue);
    uint32_t data[3];
    {
        ostrel_tm_lock_guard lock;
        ostrel_reg_field_write(OCC_SEL, 0, 17, occupancy_select(tm_port, q));
        pal_reg_rd32w(OCC_DATA, data, 3);
    }
    // Six packed fields over bits 0 to 91: two of 16 bits, then four of 15. Field 2 starts in word
    // 1, and field 4 (bits 62-76) spans words 1 and 2.
    static constexpr uint32_t fields[6][2] = {{0, 16}, {16, 16}, {32, 15}, {47, 15}, {62, 15}, {77, 15}};
    for (int i = 0; i < 6; i++) occupancy[i] = static_cast<uint32_t>(ostrel_bits(data, fields[i][0], fields[i][1]));
    return OSTREL_OK;
}

// Only one peak register is read: a and b both receive it, and c and d are always 0. The PB port
// comes from the TM port, and for PF ports the queue is the flattened one.
uint32_t ostrel_tm_get_input_peak_occupancy(uint32_t tm_port, uint32_t queue, uint32_t* a, uint32_t* b, uint32_t* c,
                                            uint32_t* d) {
    if (tm_port >= OSTREL_TM_MAX_PORTS) return OSTREL_INVALID_ARG;
    uint32_t q = queue;
    if (tm_port < 8 && !ostrel_tm_pf_queue_map(tm_port, queue, &q)) return mapping_failed_iq(tm_port, queue);
    *a = *b = ostrel_tm_get_peak_occ_in(ostrel_tm_port_to_pb_port(tm_port), q);
    *c = *d = 0;
    return OSTREL_OK;
}

// Takes a PB port, not a TM port. The guard holds the lock until return, covering both select and
// read. PB port 2 queue 5 selects 5 << 3 | 2 = 42, and the depth is the low 15 bits of word 0.
uint32_t ostrel_tm_get_oq_depth(uint32_t pb_port, uint32_t queue) {
    uint32_t data[3];
    ostrel_tm_lock_guard lock;
    ostrel_reg_field_write(DEPTH_SEL, 0, 9, (queue & 0x3f) << 3 | (pb_port & 7));
    pal_reg_rd32w(DEPTH_DATA, data, 3);
    return data[0] & 0x7fff;
}

// Requests queues 0 to 7 for PF ports and 0 to 31 otherwise, each in the slot of its own number;
// the remaining slots stay invalid and their entries untouched.
uint32_t ostrel_queue_stats_get(uint32_t tm_port, tm_queue_stats_s* stats) {
    ostrel_queue_req_s iq[OSTREL_TM_NUM_QUEUES] = {}, oq[OSTREL_TM_NUM_QUEUES] = {};
    const uint32_t n = tm_port < 8 ? 8 : OSTREL_TM_NUM_QUEUES;
    for (uint32_t q = 0; q < n; q++) iq[q] = oq[q] = {1, q};
    return ostrel_populate_queue_stats(tm_port, iq, oq, stats);
}

uint32_t ostrel_populate_queue_stats(uint32_t tm_port, const ostrel_queue_req_s iq_req[OSTREL_TM_NUM_QUEUES],
                                     const ostrel_queue_req_s oq_req[OSTREL_TM_NUM_QUEUES], tm_queue_stats_s* stats) {
    uint32_t error = OSTREL_OK;
    // An invalid port is not an early return: every requested entry is traced and skipped, the
    // first error (2) is kept, and those entries of stats are left as they were.
    const bool valid_port = ostrel_tm_is_valid_port(tm_port);
    for (uint32_t i = 0; i < OSTREL_TM_NUM_QUEUES; i++) {
        if (!iq_req[i].valid) continue;
        const uint32_t q = iq_req[i].queue;
        if (!valid_port) {
            OSTREL_TRACE_ERR("%u is not a valid TM port", tm_port);
            OSTREL_TRACE_ERR("Failed to get iq stats for port %u queue %u, err %u", tm_port, q, OSTREL_INVALID_ARG);
            if (!error) error = OSTREL_INVALID_ARG;
            continue;
        }
        tm_iq_stats_s& e = stats->iq[i];
        // Clears from reserved to the end of the entry. valid and queue_id lie before it and are
        // set below, and every later field is assigned, so in effect this leaves reserved at 0.
        memset(reinterpret_cast<uint8_t*>(&e) + offsetof(tm_iq_stats_s, reserved), 0,
               sizeof(e) - offsetof(tm_iq_stats_s, reserved));
        uint64_t monitor = 0;
        uint32_t occ[6] = {}, peak_a = 0, peak_b = 0, peak_c = 0, peak_d = 0;
        // A queue the PF layout does not map reads as zeros.
        ostrel_tm_get_input_port_monitor(tm_port, q, &monitor);
        ostrel_tm_get_input_buffer_occupancy(tm_port, q, occ);
        ostrel_tm_get_input_peak_occupancy(tm_port, q, &peak_a, &peak_b, &peak_c, &peak_d);
        e.valid = 1;
        // Cells to bytes: 10 cells give 3840. A 16-bit count is at most 65535 x 384 = 25165440,
        // which fits in 32 bits.
        e.buffer_occupancy = occ[0] * OSTREL_TM_CELL_BYTES;
        e.buffer_peak_occupancy = peak_a * OSTREL_TM_CELL_BYTES;
        e.port_monitor = monitor;
        e.per_queue_shared_occupancy = occ[1] * OSTREL_TM_CELL_BYTES;
        e.accounting_group_occupancy = occ[2] * OSTREL_TM_CELL_BYTES;
        e.occupancy_3 = occ[3] * OSTREL_TM_CELL_BYTES;
        e.shared_pool_occupancy = occ[4] * OSTREL_TM_CELL_BYTES;
        e.occupancy_5 = occ[5] * OSTREL_TM_CELL_BYTES;
        e.peak_per_queue_shared_occupancy = peak_b * OSTREL_TM_CELL_BYTES;
        e.peak_accounting_group_occupancy = peak_c * OSTREL_TM_CELL_BYTES;
        e.peak_shared_pool_occupancy = peak_d * OSTREL_TM_CELL_BYTES;
        e.queue_id = q;
    }
    for (uint32_t i = 0; i < OSTREL_TM_NUM_QUEUES; i++) {
        if (!oq_req[i].valid) continue;
        const uint32_t q = oq_req[i].queue;
        if (!valid_port) {
            OSTREL_TRACE_ERR("%u is not a valid TM port", tm_port);
            OSTREL_TRACE_ERR("Failed to get oq stats for port %u queue %u, err %u", tm_port, q, OSTREL_INVALID_ARG);
            if (!error) error = OSTREL_INVALID_ARG;
            continue;
        }
        tm_oq_stats_s& e = stats->oq[i];
        // Zeroed first so that a failed monitor read or an unmapped PF queue leaves 0 in the
        // entry.
        e.depth = e.peak_occupancy = 0;
        e.port_monitor = 0;
        ostrel_tm_get_output_port_monitor(tm_port, q, &e.port_monitor);
        // Ports 9 to 12 read depth and peak on PB port tm_port - 7 with the raw queue (port 10
        // uses PB port 3); lower ports go through the PF mapping onto PB port 0.
        if (tm_port >= 9) {
            e.depth = ostrel_tm_get_oq_depth(tm_port - 7, q);
            e.peak_occupancy = ostrel_tm_get_peak_occ_out(tm_port - 7, q);
        } else {
            uint32_t f;
            if (!ostrel_tm_pf_queue_map(tm_port, q, &f)) {
                OSTREL_TRACE_DEBUG("Failed to get PF to PB oq mapping for port %u oq %u", tm_port, q);
            } else {
                e.depth = ostrel_tm_get_oq_depth(0, f);
                e.peak_occupancy = ostrel_tm_get_peak_occ_out(0, f);
            }
        }
        e.valid = 1;
        e.queue_id = q;
    }
    return error;
}

namespace {

// The counter and the peak register of one input (or output) queue.
uint32_t clear_queue(uint32_t tm_port, uint32_t queue, bool input) {
    if (!ostrel_tm_is_valid_port(tm_port)) {
        OSTREL_TRACE_ERR("%u is not a valid TM port", tm_port);
        return OSTREL_INVALID_ARG;
    }
    uint32_t pb = 0, q = queue, group = 0, index;
    if (tm_port < 8) {
        if (!ostrel_tm_pf_queue_map(tm_port, queue, &q)) {
            if (input) {
                OSTREL_TRACE_DEBUG("Failed to get PF to PB iq mapping for port %u iq %u", tm_port, queue);
            } else {
                OSTREL_TRACE_DEBUG("Failed to get PF to PB oq mapping for port %u oq %u", tm_port, queue);
            }
            // An unmapped PF queue returns 0 here, not 2 as in the readers, and clears nothing.
            return OSTREL_OK;
        }
        index = q;
    } else {
        // Ports 8 to 12 use PB port tm_port - 7 (port 8 gives 1). Port 12 input queue 3 gives
        // group 2 and index 35; output indices carry no offset, so its output queue 3 clears index
        // 3.
        pb = tm_port - 7;
        group = iq_group(tm_port);
        index = (queue + (input ? iq_offset(tm_port) : 0)) & 0x7fff;
    }
    if (input) {
        ostrel_tm_clear_iq_counters(group, index);
        ostrel_tm_clear_peak_occ_in(pb, q);
    } else {
        ostrel_tm_clear_oq_counters(pb, index);
        ostrel_tm_clear_peak_occ_out(pb, q);
    }
    return OSTREL_OK;
}

}  // namespace

uint32_t ostrel_tm_clear_iq_stats(uint32_t tm_port, uint32_t queue) { return clear_queue(tm_port, queue, true); }
uint32_t ostrel_tm_clear_oq_stats(uint32_t tm_port, uint32_t queue) { return clear_queue(tm_port, queue, false); }

uint32_t ostrel_queue_stats_clear(uint32_t tm_port) {
    if (tm_port >= OSTREL_TM_MAX_PORTS) return OSTREL_OK;
    const tm_port_type_e cls = CLEAR_CLASS[tm_port];
    const uint32_t iqs = cls == TM_PORT_TYPE_UPLINK ? 8 : OSTREL_TM_NUM_QUEUES;
    // The PF output-queue count follows the current breakout layout (8 until one is programmed),
    // while input clears always cover 8 queues.
    const uint32_t oqs = cls == TM_PORT_TYPE_UPLINK ? ostrel_pd_qos_max_pf_qs() : OSTREL_TM_NUM_QUEUES;
    for (uint32_t q = 0; q < iqs; q++) ostrel_tm_clear_iq_stats(tm_port, q);
    for (uint32_t q = 0; q < oqs; q++) ostrel_tm_clear_oq_stats(tm_port, q);
    return OSTREL_OK;
}

namespace {

// x widened by headroom group: every enabled queue whose group has an
// enabled queue in XOFF joins it.
uint64_t class_widen(uint64_t x, const uint32_t map[4]) {
    // Groups are 3 bits, so there are eight masks. With queues 2 and 5 enabled in group 1 and bit
    // 2 set in x, bit 5 is added to the result.
    uint32_t members[8] = {};  // enabled queues per group
    for (uint32_t k = 0; k < OSTREL_TM_NUM_QUEUES; k++) {
        if (ostrel_pb_headroom_enabled(map, k)) members[ostrel_pb_headroom_group(map, k)] |= uint32_t{1} << k;
    }
    uint64_t out = x;
    for (uint32_t mask : members) {
        if (mask & x) out |= mask;
    }
    return out;
}

}  // namespace

uint32_t ostrel_get_pb_pf_xoff(ostrel_pb_pf_xoff_s* xoff) {
    memset(xoff, 0, sizeof(*xoff));
    ostrel_xrpfc_get_pf_xoff(&xoff->pf_xoff_rx, &xoff->pf_xoff_tx);
    // Each PB port's input register is 4 bytes after the previous one (PB port 3 at XOFF_IN + 12);
    // a 32-bit read fills only the low half of each field.
    for (uint32_t pb = 0; pb < OSTREL_TM_NUM_PB_PORTS; pb++) xoff->pb_live_xoff[pb] = pal_reg_rd32(XOFF_IN + 4 * pb);
    // A queue in XOFF on both sides is one queue in XOFF: the sides are
    // bitmaps, so they combine bit by bit.
    for (uint32_t pb = 0; pb < OSTREL_TM_NUM_PB_PORTS; pb++) {
        if (XOFF_OUT[pb]) xoff->pb_live_xoff[pb] |= pal_reg_rd32(XOFF_OUT[pb]);
    }
    xoff->pf0_xoff = xoff->pb_live_xoff[0];
    xoff->udma0_xoff = xoff->pb_live_xoff[2];
    xoff->udma1_xoff = xoff->pb_live_xoff[3];
    uint32_t pb0_map[4], dma_map[8];
    pal_reg_rd32w(OSTREL_PB_HEADROOM_MAP_PB0, pb0_map, 4);
    pal_reg_rd32w(OSTREL_PB_HEADROOM_MAP_DMA, dma_map, 8);
    xoff->pf0_class_xoff = class_widen(xoff->pf0_xoff, pb0_map);
    xoff->udma0_class_xoff = class_widen(xoff->udma0_xoff, dma_map);
    xoff->udma1_class_xoff = class_widen(xoff->udma1_xoff, dma_map + 4);
    return OSTREL_OK;
}
