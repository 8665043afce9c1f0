// The packet buffer's per-port debug counters, its drop and flow counters,
// and the whole-buffer summary. Directly addressed registers: no lock.
#include <algorithm>
#include <cstring>

#include "asicpd_ostrel/ostrel_xrpfc.h"
#include "asicpd_ostrel/tm/ostrel_tm_internal.h"
#include "sdk/lib/pal/card_sdk.h"

namespace {

// Input block of PB port p: PB port 0's addresses + 0x400 x p.
constexpr uint64_t PB_IN_BLOCK_STRIDE = 0x400;
constexpr uint64_t R20 = 0x41e40320;  // 5 words: c0 to c3
constexpr uint64_t R40 = 0x41e40340;  // 5 words: c0 to c3
constexpr uint64_t R60 = 0x41e40360;  // 5 words: c0 to c3
constexpr uint64_t R80 = 0x41e40380;  // 4 words: c0 to c2
constexpr uint64_t R90 = 0x41e40390;  // 4 words (PB ports 0, 4, 5) or 3 (PB ports 1 to 3)
constexpr uint64_t RA0 = 0x41e403a0;  // 3 words, PB port 0 only: c0, c1
constexpr uint64_t RB0 = 0x41e403b0;  // 3 words: SOP-in bits 0-15, EOP-in bits 16-55
// Output register of each PB port, 3 words: SOP-out bits 0-15, EOP-out bits 16-55.
constexpr uint64_t RX[OSTREL_TM_NUM_PB_PORTS] = {0x41c00540, 0x41c00900, 0x41c00cb0,
                                                  0x41c010b0, 0x41c014b0, 0x41c018f0};

// Per pipeline side 5 and 6.
constexpr uint64_t PT_TX_IN[2] = {0x325504e0, 0x325104e0};   // 3 words, bits 0-39
constexpr uint64_t PR_RX_OUT[2] = {0x324d0530, 0x32490530};  // 3 words, bits 0-39
constexpr uint64_t PRD_DROPS[2] = {0x324d0550, 0x32490550};  // 1 word

// The uplink in/out clear keeps these addresses as they are: from PB port 1
// on, the input-side ones lie 0x10 below the port's RB0 (0x41e407b0, ...).
constexpr uint64_t UPLINK_IN_OUT_CLEAR[2 * OSTREL_TM_NUM_PB_PORTS] = {
    0x41e403b0, 0x41c00540, 0x41e407a0, 0x41c00900, 0x41e40ba0, 0x41c00cb0,
    0x41e40fa0, 0x41c010b0, 0x41e413a0, 0x41c014b0, 0x41e417a0, 0x41c018f0,
};

constexpr uint32_t ZERO_WORDS[5] = {};

uint64_t in_reg(uint64_t reg, uint32_t pb_port) { return reg + PB_IN_BLOCK_STRIDE * pb_port; }
uint32_t r90_words(uint32_t pb_port) { return pb_port == 0 || pb_port >= 4 ? 4 : 3; }
uint32_t side_index(uint32_t side) { return side == 5 ? 0 : 1; }

// The counter registers of one PB port's input block, read whole.
struct pb_counters_s {
    uint32_t r20[5], r40[5], r60[5], r80[4], r90[4], ra0[3];
};

void read_counters(uint32_t pb, pb_counters_s* c) {
    memset(c, 0, sizeof(*c));
    pal_reg_rd32w(in_reg(R20, pb), c->r20, 5);
    pal_reg_rd32w(in_reg(R40, pb), c->r40, 5);
    pal_reg_rd32w(in_reg(R60, pb), c->r60, 5);
    pal_reg_rd32w(in_reg(R80, pb), c->r80, 4);
    pal_reg_rd32w(in_reg(R90, pb), c->r90, r90_words(pb));
    if (pb == 0) pal_reg_rd32w(RA0, c->ra0, 3);
}

void clear_counters(uint32_t pb) {
    pal_reg_wr32w(in_reg(R20, pb), ZERO_WORDS, 5);
    pal_reg_wr32w(in_reg(R40, pb), ZERO_WORDS, 5);
    pal_reg_wr32w(in_reg(R60, pb), ZERO_WORDS, 5);
    pal_reg_wr32w(in_reg(R80, pb), ZERO_WORDS, 4);
    pal_reg_wr32w(in_reg(R90, pb), ZERO_WORDS, r90_words(pb));
    if (pb == 0) pal_reg_wr32w(RA0, ZERO_WORDS, 3);
}

uint32_t low32(uint64_t v) { return static_cast<uint32_t>(v); }

}  // namespace

uint32_t ostrel_tm_debug_stats_get(uint32_t tm_port, sdk::qos::tm_debug_stats_s* stats, bool reset) {
    if (!ostrel_tm_is_valid_port(tm_port)) {
        OSTREL_TRACE_ERR("%u is not a valid TM port", tm_port);
        return OSTREL_INVALID_ARG;
    }
    if (!stats && !reset) {
        OSTREL_TRACE_ERR("Debug stats struct is NULL but reset is not issued");
        return OSTREL_INVALID_ARG;
    }
    // The PF side's counters belong to TM port 0.
    if (tm_port >= 1 && tm_port <= 7) return OSTREL_OK;
    if (stats) {
        const uint32_t pb = ostrel_tm_port_to_pb_port(tm_port);
        uint32_t rb0[3], rx[3];
        pb_counters_s c;
        pal_reg_rd32w(in_reg(RB0, pb), rb0, 3);
        pal_reg_rd32w(RX[pb], rx, 3);
        read_counters(pb, &c);

        uint32_t w[37] = {};  // the record's words in order
        w[0] = low32(ostrel_bits(rb0, 0, 16));
        w[1] = low32(ostrel_bits(rb0, 16, 40));
        w[2] = low32(ostrel_bits(rx, 0, 16));
        w[3] = low32(ostrel_bits(rx, 16, 40));
        w[4] = low32(ostrel_counter40(c.r60, 0));
        w[5] = low32(ostrel_counter40(c.r20, 0));
        w[6] = low32(ostrel_counter40(c.r20, 1));
        w[9] = low32(ostrel_counter40(c.r20, 2));
        w[10] = low32(ostrel_counter40(c.r20, 3));
        w[11] = low32(ostrel_counter40(c.r40, 0));
        w[12] = low32(ostrel_counter40(c.r40, 2));
        w[13] = low32(ostrel_counter40(c.r40, 3));
        w[14] = low32(ostrel_counter40(c.r60, 1));
        w[15] = low32(ostrel_counter40(c.r60, 2));
        w[16] = low32(ostrel_counter40(c.r80, 1));
        w[17] = low32(ostrel_counter40(c.r80, 2));
        w[18] = low32(ostrel_counter40(c.r40, 1));
        w[19] = low32(ostrel_counter40(c.r60, 3));
        w[20] = low32(ostrel_counter40(c.r80, 0));
        if (pb == 0) {
            w[21] = low32(ostrel_counter40(c.r90, 0));
            w[22] = low32(ostrel_counter40(c.r90, 1));
            w[23] = low32(ostrel_counter40(c.r90, 2));
            w[24] = low32(ostrel_counter40(c.ra0, 0));
            w[25] = low32(ostrel_counter40(c.ra0, 1));
        } else {
            w[24] = low32(ostrel_counter40(c.r90, 0));
            w[25] = low32(ostrel_counter40(c.r90, 1));
            if (r90_words(pb) == 4) w[26] = low32(ostrel_counter40(c.r90, 2));
        }
        static_assert(sizeof(w) == sizeof(*stats));
        memcpy(stats, w, sizeof(w));
        OSTREL_TRACE_DEBUG("pb port %u, sop/eop in %u/%u, sop/eop out %u/%u", pb, w[0], w[1], w[2], w[3]);
    }
    if (reset) ostrel_tm_debug_stats_clear(tm_port);
    return OSTREL_OK;
}

uint32_t ostrel_tm_debug_stats_clear(uint32_t tm_port) {
    if (!ostrel_tm_is_valid_port(tm_port)) {
        OSTREL_TRACE_ERR("%u is not a valid TM port", tm_port);
        return OSTREL_INVALID_ARG;
    }
    return ostrel_tm_debug_stats_regs_clear(tm_port);
}

uint32_t ostrel_tm_debug_stats_regs_clear(uint32_t tm_port) {
    if (!ostrel_tm_is_valid_port(tm_port)) return OSTREL_OK;
    const uint32_t pb = ostrel_tm_port_to_pb_port(tm_port);
    pal_reg_wr32w(in_reg(RB0, pb), ZERO_WORDS, 3);
    pal_reg_wr32w(RX[pb], ZERO_WORDS, 3);
    clear_counters(pb);
    return OSTREL_OK;
}

void ostrel_tm_get_pb_drops(uint64_t* total) {
    for (uint32_t pb = 0; pb < OSTREL_TM_NUM_PB_PORTS; pb++) {
        pb_counters_s c;
        read_counters(pb, &c);
        uint64_t sum = ostrel_counter40(c.r20, 0) + ostrel_counter40(c.r20, 2) + ostrel_counter40(c.r20, 3) +
                       ostrel_counter40(c.r40, 0);
        for (uint32_t k = 0; k < 4; k++) sum += ostrel_counter40(c.r60, k);
        for (uint32_t k = 0; k < 3; k++) sum += ostrel_counter40(c.r80, k);
        const uint32_t r90_counters = r90_words(pb) == 4 ? 3 : 2;
        for (uint32_t k = 0; k < r90_counters; k++) sum += ostrel_counter40(c.r90, k);
        if (pb == 0) sum += ostrel_counter40(c.ra0, 0) + ostrel_counter40(c.ra0, 1);
        *total += sum;
    }
}

void ostrel_tm_clear_pb_drops() {
    for (uint32_t pb = 0; pb < OSTREL_TM_NUM_PB_PORTS; pb++) clear_counters(pb);
}

void ostrel_tm_get_pb_uplink_in_out_stats(uint64_t* in, uint64_t* out) {
    uint32_t rb0[3], rx[3];
    pal_reg_rd32w(RB0, rb0, 3);
    pal_reg_rd32w(RX[0], rx, 3);
    *in += ostrel_bits(rb0, 16, 40);
    *out += ostrel_bits(rx, 16, 40);
}

void ostrel_tm_clear_pb_in_out_stats() {
    for (uint64_t reg : UPLINK_IN_OUT_CLEAR) pal_reg_wr32w(reg, ZERO_WORDS, 3);
}

uint32_t ostrel_get_pt_tx_in_stats(uint64_t* total, uint32_t side) {
    uint32_t w[3];
    pal_reg_rd32w(PT_TX_IN[side_index(side)], w, 3);
    *total += ostrel_bits(w, 0, 40);
    return OSTREL_OK;
}

uint32_t ostrel_get_pr_rx_out_stats(uint64_t* total, uint32_t side) {
    uint32_t w[3];
    pal_reg_rd32w(PR_RX_OUT[side_index(side)], w, 3);
    *total += ostrel_bits(w, 0, 40);
    return OSTREL_OK;
}

uint32_t ostrel_tm_get_prd_drops(uint64_t* total, uint32_t side) {
    *total += pal_reg_rd32(PRD_DROPS[side_index(side)]);
    return OSTREL_OK;
}

void ostrel_clear_pt_tx_in_stats(uint32_t side) { pal_reg_wr32w(PT_TX_IN[side_index(side)], ZERO_WORDS, 3); }
void ostrel_clear_pr_rx_out_stats(uint32_t side) { pal_reg_wr32w(PR_RX_OUT[side_index(side)], ZERO_WORDS, 3); }
void ostrel_tm_clear_prd_drops(uint32_t side) { pal_reg_wr32(PRD_DROPS[side_index(side)], 0); }

uint32_t ostrel_tm_stats_summary_get(sdk::qos::tm_debug_stats_summary_s* summary) {
    uint64_t pb_drops = 0, pf_drops = 0, prd5 = 0, prd6 = 0, in = 0, out = 0, pt5 = 0, pt6 = 0, pr5 = 0, pr6 = 0;
    ostrel_tm_get_pb_drops(&pb_drops);
    ostrel_tm_get_pf_drops(&pf_drops);
    ostrel_tm_get_prd_drops(&prd5, 5);
    ostrel_tm_get_prd_drops(&prd6, 6);
    ostrel_tm_get_pb_uplink_in_out_stats(&in, &out);
    ostrel_get_pt_tx_in_stats(&pt5, 5);
    ostrel_get_pt_tx_in_stats(&pt6, 6);
    ostrel_get_pr_rx_out_stats(&pr5, 5);
    ostrel_get_pr_rx_out_stats(&pr6, 6);
    summary->uplink_in = in;
    summary->uplink_out = out;
    summary->pt_tx_in = pt5 + pt6;
    summary->pr_rx_out = pr5 + pr6;
    summary->pb_drops = pb_drops;
    summary->prd_drops = prd5 + prd6;
    summary->pf_drops = pf_drops;
    return OSTREL_OK;
}

const std::vector<uint64_t>& ostrel_tm_stats_summary_pages() {
    static const std::vector<uint64_t> pages = [] {
        constexpr uint64_t k_page = 4096;
        std::vector<uint64_t> out;
        auto add = [&](uint64_t reg, uint32_t words) {
            for (uint64_t pa = reg & ~(k_page - 1); pa < reg + 4 * words; pa += k_page) out.push_back(pa);
        };
        for (uint32_t pb = 0; pb < OSTREL_TM_NUM_PB_PORTS; pb++) {
            add(in_reg(R20, pb), 5);
            add(in_reg(R40, pb), 5);
            add(in_reg(R60, pb), 5);
            add(in_reg(R80, pb), 4);
            add(in_reg(R90, pb), r90_words(pb));
        }
        add(RA0, 3);
        add(RB0, 3);
        add(RX[0], 3);
        for (uint32_t s = 0; s < 2; s++) {
            add(PT_TX_IN[s], 3);
            add(PR_RX_OUT[s], 3);
            add(PRD_DROPS[s], 1);
        }
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    }();
    return pages;
}

uint32_t ostrel_tm_stats_summary_reset() {
    ostrel_tm_clear_pb_drops();
    ostrel_tm_clear_pf_drops();
    ostrel_tm_clear_prd_drops(5);
    ostrel_tm_clear_prd_drops(6);
    ostrel_tm_clear_pb_in_out_stats();
    ostrel_clear_pt_tx_in_stats(5);
    ostrel_clear_pt_tx_in_stats(6);
    ostrel_clear_pr_rx_out_stats(5);
    ostrel_clear_pr_rx_out_stats(6);
    return OSTREL_OK;
}
