// The serdes PMA debug and FFE dumps against the emulator: one lane or all
// eight per port, each field from its word of the reply (the emulator's
// default words tell lane and offset), the group headings, the signs, the
// lane that has no slot, and the exchange that fails part way.
#include <map>
#include <set>

#include "cardmsg/jvx_serdes_msg.h"
#include "commands/serdes/show_port_serdes_dump.h"
#include "tests/serdes/serdes_test_util.h"

namespace {

using namespace serdestest;

// The replies' fields as the firmware's record lays them out, in printed
// order: a heading (or none), then labels at consecutive offsets from first,
// or at the offsets listed.
struct run_s {
    // Text written just before the run's first field, on the same line; the final FIR run has an
    // empty heading, so its fields follow the TX CONFIG ones with nothing between.
    const char* heading;
    std::vector<std::string> labels;
    unsigned first;
    // When given, holds one offset per label and first is ignored; the runs with scattered offsets
    // pass 0 for first.
    std::vector<unsigned> offsets = {};
};

// Labels come from a printf pattern over an inclusive range, so numbered("hm%02d_dac", 1, 8) gives
// the eight labels hm01_dac through hm08_dac.
std::vector<std::string> numbered(const char* fmt, int from, int to) {
    std::vector<std::string> v;
    for (int i = from; i <= to; i++) v.push_back(cfmt(fmt, i));
    return v;
}

// The PMA reply's runs in printed order; the five final FIR taps at offsets 348 to 364 are the
// only words the block prints signed.
const std::vector<run_s>& pma_runs() {
    static const std::vector<run_s> runs = {
        {"   Reset status: ",
         {"mst_tx_reset_done", "mst_rx_reset_done", "tx_reset_loop_done", "rx_reset_loop_done", "tx_resetdone",
          "rx_resetdone", "lcpll_resetdone", "rx_lcdo_lock", "ilo_loop_done", "ilo_resetdone", "tx_qll_done",
          "tx_pma_resetdone", "tx_ckcal_done", "tx_dac_cal_done", "tx_dapireset_done", "tx_chicoreset_done",
          "tx_progdivreset_done", "rx_pma_resetdone", "resetb_rx_adc_clkgen", "resetb_rx_dsp", "resetb_rx_adapt",
          "resetb_rx_cdrph", "rx_dapireset_done", "rx_chicoreset_done", "rx_progdivreset_done",
          "phdt_adc_clk_cal_done"},
         4},
        {"   LCPLL status:", {"lcpll_lock", "lcpll_unlock"}, 160},
        {"   LCDCO status:",
         {"lcdco_lock", "lcdco_unlock", "lcdco_crscode", "lcdco_finecode", "post_scalar_sel", "lcdco_crsdone",
          "lcdco_finedone", "post_sc_done", "post_sc_fail", "lcdco_ref_loss", "lcdco_fb_loss", "ilo_loop_done",
          "ilo_loop_err"},
         108},
        {"   TX ILO STATS:",
         {"lock", "ilo_loop_done", "qll_done", "pdb_vtoi", "vctrl_ftl_en", "inj_en", "cal_vref", "turbo_en"}, 168},
        {"   RX ILO STATS:",
         {"rx_ilo_lock", "rx_ilo_unlock", "rx_ilo_band", "rx_ilo_ftl_tune", "rx_spd_mode", "rx_ilo_reset_done"}, 200},
        {"   TX CONFIG:",
         {"nrz_mode", "tx_ctl_drv_swing", "tx_vswing_ana_ctrl_en", "txemp_ovren", "txemp_scale_disable",
          "txemp_fir_x2_disable", "txemp_main_x2_disable", "txempmain_indep_sa", "txdiffctrl_sa", "txemppos_sa",
          "txempmain_sa", "txemppre_sa", "txemppre2_sa", "txemppre3_sa", "ctrl_fir1_tap_sign_fix", "txdiffctrl_sel",
          "txdiffctrl_cpm", "txeq_upi2_mode_ovrd_en", "txeq_upi2_mode_ovrd", "txeq_upi2_scale_ovrd_en",
          "txeq_upi2_scale_ovrd", "txdiffctrl_upi2_0_125x_scale", "txdiffctrl_upi2_0_25x_scale",
          "txdiffctrl_upi2_0_375x_scale", "txdiffctrl_upi2_0_5x_scale", "txdiffctrl_upi2_0_625x_scale",
          "txdiffctrl_upi2_0_75x_scale", "txdiffctrl_upi2_0_875x_scale", "txdiffctrl_upi2_1_0x_scale",
          "txemp_pre23pos23_ovrd_en", "txemp_premainpos_ovrd_en"},
         224},
        {"", {"final_fir_main", "final_fir_post", "final_fir_pre1", "final_fir_pre2", "final_fir_pre3"}, 348},
    };
    return runs;
}

// The FFE reply's runs in printed order; the hm, hp, chm and chp words interleave in the reply, so
// their offsets are listed to keep each group's labels together.
const std::vector<run_s>& ffe_runs() {
    static const std::vector<run_s> runs = {
        {"", {"h0_03x", "h0_02x", "h0_01x", "h0_000", "h0_01xb", "h0_02xb", "h0_03xb", "h1_dac", "nsp1_dac"}, 4},
        {"", {"ch0_03x", "ch0_02x", "ch0_01x", "ch0_000", "ch0_01xb", "ch0_02xb", "ch0_03xb"}, 40},
        {"", numbered("hm%02d_dac", 1, 8), 0, {68, 72, 88, 92, 108, 112, 124, 128}},
        {"", numbered("hp%02d_dac", 1, 15), 0, {76, 80, 84, 96, 100, 104, 116, 120, 132, 136, 140, 144, 148, 152, 156}},
        {"", numbered("hf%02d_dac", 1, 12), 160},
        {"", numbered("chm%02d_dac", 1, 3), 0, {208, 212, 224}},
        {"", numbered("chp%02d_dac", 1, 5), 0, {216, 220, 228, 232, 236}},
        {"", {"kl_dac", "kl_dac1", "kl_dac2"}, 240},
        {"", {"kh_dac", "kh_dac1", "kh_dac2"}, 256},
        {"", {"hystvle", "trgtvle"}, 0, {252, 268}},
        {"", {"os_dac", "os_dacn", "os_dacp"}, 272},
        {"", {"gc_dac", "gc_dac3", "pad_atten_code"}, 284},
        {"", numbered("csl_dac%d", 0, 3), 296},
        {"", numbered("fsl_dac%d", 0, 3), 312},
        {"", numbered("sl%02d", 1, 28), 328},
    };
    return runs;
}

// One lane's block as the emulator's default words make it, with words set
// by offset in place of the defaults.
std::string pma_block(unsigned lane, const std::map<unsigned, uint32_t>& set = {}) {
    // Each block opens with the lane number and closes with an 80-dash rule, to which the caller
    // appends the newline.
    std::string s = cfmt("  %-40s : %u\n", "Lane", lane);
    for (const run_s& r : pma_runs()) {
        for (size_t i = 0; i < r.labels.size(); i++) {
            // Offset of the i-th label: consecutive words from first unless the run lists its
            // offsets, e.g. TX CONFIG's 31st label sits at 224 + 4 * 30 = 344.
            const unsigned off = r.offsets.empty() ? r.first + 4 * static_cast<unsigned>(i) : r.offsets[i];
            // The emulator's default puts the lane in the high half and the offset in the low, so
            // lane 5's word at offset 4 is 5 << 16 | 4 = 327684.
            const uint32_t w = set.contains(off) ? set.at(off) : (lane << 16 | off);
            if (i == 0) s += r.heading;
            // Words from offset 348 on are the final FIR taps, printed as int32, so a stored
            // 0xfffffffd shows as -3; every other PMA word is printed unsigned.
            s += off >= 348 ? cfmt("   %-40s : %d\n", r.labels[i].c_str(), static_cast<int32_t>(w))
                            : cfmt("   %-40s : %u\n", r.labels[i].c_str(), w);
        }
    }
    return s + dashes(80);
}

std::string ffe_block(unsigned lane) {
    std::string s = cfmt("  %-40s : %u\n", "Lane", lane);
    for (const run_s& r : ffe_runs()) {
        for (size_t i = 0; i < r.labels.size(); i++) {
            const unsigned off = r.offsets.empty() ? r.first + 4 * static_cast<unsigned>(i) : r.offsets[i];
            // FFE fields take a two-space indent and print signed; the expected default is the
            // negated lane-and-offset word, so lane 3's hystvle at 252 shows -(3 << 16 | 252) =
            // -196860.
            s += cfmt("  %-40s : %d\n", r.labels[i].c_str(), -static_cast<int32_t>(lane << 16 | off));
        }
    }
    return s + dashes(80);
}

class SerdesDump : public SerdesViews {
  protected:
    // Builds a context for the card with the named ifindexes, or the card's own ports when none
    // are given, sets the lane and runs the worker; the printers read the returned context.
    port_serdes_pma_debug_get_ctxt_s pma(int card, uint32_t lane, std::vector<uint32_t> ifindexes = {}) {
        auto c = ctxt<port_serdes_pma_debug_get_ctxt_s>(card, std::move(ifindexes));
        c.lane = lane;
        port_serdes_pma_debug_get_cb(c);
        return c;
    }
    port_serdes_ffe_get_ctxt_s ffe(int card, uint32_t lane, std::vector<uint32_t> ifindexes = {}) {
        auto c = ctxt<port_serdes_ffe_get_ctxt_s>(card, std::move(ifindexes));
        c.lane = lane;
        port_serdes_ffe_get_cb(c);
        return c;
    }
    // A PMA or FFE request as the card log shows it.
    static std::string req(int port, unsigned lane) { return cfmt("0000%02x11%02x000000", port, lane); }
};

// The tables cover every word of the replies once.
TEST(SerdesDumpFields, EveryWordOnce) {
    struct case_s {
        std::span<const port_serdes_dump_field_s> fields;
        size_t words;
    };
    for (const case_s& c : {case_s{port_serdes_pma_fields(), PORT_SERDES_PMA_WORDS},
                            case_s{port_serdes_ffe_fields(), PORT_SERDES_FFE_WORDS}}) {
        // Gathering the offsets in a set drops repeats, so its size counts distinct offsets.
        std::set<unsigned> offsets;
        for (const port_serdes_dump_field_s& f : c.fields) offsets.insert(f.offset);
        // With as many distinct offsets as words, no offset repeats, and the smallest and largest
        // pin the range to 4 through 4 * words.
        EXPECT_EQ(c.fields.size(), c.words);
        EXPECT_EQ(offsets.size(), c.words);
        EXPECT_EQ(*offsets.begin(), 4u);
        EXPECT_EQ(*offsets.rbegin(), 4 * c.words);
    }
}

// One lane on two ports: one exchange per port, one block per port; the
// headings share their line with the group's first field.
TEST_F(SerdesDump, OneLaneOnTwoPorts) {
    auto c = pma(0, 5);
    ASSERT_EQ(c.status, 0) << c.error;
    // With no ifindexes, card 0's two ports are asked in order, one request each for lane 5;
    // req(1, 5) is "0000011105000000", with port and lane as two hex digits each.
    EXPECT_EQ(sent(0, 17, PORT_DEBUG_SERDES_PMA_DUMP_OPCODE), (std::vector<std::string>{req(1, 5), req(2, 5)}));
    const std::string text = stdout_of([&] { print_port_serdes_pma_debug(c); });
    EXPECT_EQ(text, nic2(0) + port_line(0, 1) + pma_block(5) + "\n" + port_line(0, 2) + pma_block(5) + "\n\n");
    // Heading and first field share a line: the heading's trailing space plus the field's
    // three-space indent gives four spaces before the label.
    EXPECT_NE(text.find(cfmt("   Reset status:    %-40s : %u\n", "mst_tx_reset_done", 5u << 16 | 4)), std::string::npos);
    EXPECT_NE(text.find(cfmt("   TX CONFIG:   %-40s : %u\n", "nrz_mode", 5u << 16 | 224)), std::string::npos);

    auto f = ffe(1, 0, {ifindex(2)});
    ASSERT_EQ(f.status, 0) << f.error;
    EXPECT_EQ(sent(1, 17, PORT_DEBUG_SERDES_FFE_DUMP_OPCODE), std::vector<std::string>{req(2, 0)});
    EXPECT_EQ(stdout_of([&] { print_port_serdes_ffe(f); }), nic2(1) + port_line(1, 2) + ffe_block(0) + "\n\n");
}

// No lane given: lanes 0 to 7 of each port, in order.
TEST_F(SerdesDump, EveryLane) {
    // PORT_SERDES_ALL_LANES makes eight exchanges per port, lanes 0 to 7, each answered with its
    // own block.
    auto c = ffe(0, PORT_SERDES_ALL_LANES, {ifindex(2)});
    ASSERT_EQ(c.status, 0) << c.error;
    std::vector<std::string> want;
    std::string blocks;
    for (unsigned l = 0; l < 8; l++) {
        want.push_back(req(2, l));
        blocks += ffe_block(l);
    }
    EXPECT_EQ(sent(0, 17, PORT_DEBUG_SERDES_FFE_DUMP_OPCODE), want);
    EXPECT_EQ(stdout_of([&] { print_port_serdes_ffe(c); }), nic2(0) + port_line(0, 2) + blocks + "\n\n");

    auto p = pma(1, PORT_SERDES_ALL_LANES);
    ASSERT_EQ(p.status, 0) << p.error;
    // Two ports times eight lanes.
    EXPECT_EQ(sent(1, 17, PORT_DEBUG_SERDES_PMA_DUMP_OPCODE).size(), 16u);
    const std::string text = stdout_of([&] { print_port_serdes_pma_debug(p); });
    // Port 1's last lane is followed by port 2's line and then its lane 0, so ports come in order
    // and each port's lanes in order.
    EXPECT_NE(text.find(pma_block(7) + "\n" + port_line(1, 2) + pma_block(0)), std::string::npos);
}

// PMA words are unsigned but the final FIR taps; FFE words signed.
TEST_F(SerdesDump, Signs) {
    // Overrides words of port 1 lane 3 by offset; values written in hex or as negative decimals
    // are both stored as 32-bit words.
    serdes(0, "1 pma3@4=0x80000000 pma3@344=0xffffffff pma3@348=-3 pma3@364=0x7fffffff ffe3@436=-2147483648 "
              "ffe3@4=5");
    auto p = pma(0, 3, {ifindex(1)});
    ASSERT_EQ(p.status, 0) << p.error;
    const std::string text = stdout_of([&] { print_port_serdes_pma_debug(p); });
    // The expected block takes the overrides as unsigned words; only offset 348 comes back signed.
    EXPECT_EQ(text, nic2(0) + port_line(0, 1) +
                        pma_block(3, {{4, 0x80000000u}, {344, 0xffffffffu}, {348, 0xfffffffdu}, {364, 0x7fffffffu}}) +
                        "\n\n");
    // 0x80000000 at offset 4 prints unsigned, not as the most negative int32.
    EXPECT_NE(text.find(cfmt("%-40s : 2147483648\n", "mst_tx_reset_done")), std::string::npos);
    EXPECT_NE(text.find(cfmt("%-40s : 4294967295\n", "txemp_premainpos_ovrd_en")), std::string::npos);
    EXPECT_NE(text.find(cfmt("%-40s : -3\n", "final_fir_main")), std::string::npos);

    auto f = ffe(0, 3, {ifindex(1)});
    ASSERT_EQ(f.status, 0) << f.error;
    const std::string ft = stdout_of([&] { print_port_serdes_ffe(f); });
    // sl28 is the last FFE word, at 328 + 4 * 27 = 436, and prints the most negative int32.
    EXPECT_NE(ft.find(cfmt("  %-40s : -2147483648\n", "sl28")), std::string::npos) << ft;
    EXPECT_NE(ft.find(cfmt("  %-40s : 5\n", "h0_03x")), std::string::npos) << ft;
    // A word left alone keeps the negated lane-and-offset default.
    EXPECT_NE(ft.find(cfmt("  %-40s : %d\n", "hystvle", -(3 << 16 | 252))), std::string::npos) << ft;
}

// A lane without a slot fails the card before anything is sent.
TEST_F(SerdesDump, LaneAboveSevenSendsNothing) {
    // Lanes just past the range and near the top of uint32 are all refused the same way.
    for (uint32_t lane : {8u, 9u, 0x7fffffffu, 0xfffffffeu}) {
        SCOPED_TRACE(lane);
        emu::ctl("log clear");
        auto p = pma(0, lane);
        EXPECT_EQ(p.status, -1);
        EXPECT_EQ(p.error, prefix(0) + "ERROR - Invalid input for lane, allowed range [0 - 7]\n");
        auto f = ffe(0, lane);
        EXPECT_EQ(f.status, -1);
        EXPECT_EQ(f.error, p.error);
        // An empty card log shows no request went out for either view.
        EXPECT_EQ(emu::ctl("log 0"), "");
    }
}

// Lane 3 of the second port fails: nothing after it is asked, and the port
// it failed on is not kept.
TEST_F(SerdesDump, FailingExchange) {
    struct case_s {
        bool ffe;
        std::string fault;
        std::string error;
    };
    // skip=11 lets eleven exchanges through and faults the twelfth: all eight lanes of port 1 and
    // lanes 0 to 2 of port 2 are answered, and lane 3 of port 2 fails; short 1 cuts the reply by
    // one byte.
    const std::vector<case_s> cases = {
        {false, "status 5 skip=11", "ERROR - Failed to get port serdes pma debug, status : 5\n"},
        {true, "status 5 skip=11", "ERROR - Failed to get port serdes ffe info, status : 5\n"},
        {false, "errno 7 skip=11", "ERROR - Failed to get port serdes pma debug, err : 7\n"},
        {true, "errno 7 skip=11", "ERROR - Failed to get port serdes ffe info, err : 7\n"},
        {false, "short 1 skip=11",
         "ERROR - PORT_DEBUG_SERDES_PMA_DUMP IPC response size 367 doesn't match expected size 368\n"},
        {true, "short 1 skip=11",
         "ERROR - PORT_DEBUG_SERDES_FFE_DUMP IPC response size 439 doesn't match expected size 440\n"},
    };
    for (const case_s& c : cases) {
        SCOPED_TRACE(c.fault + (c.ffe ? " ffe" : " pma"));
        emu::ctl("fault clear");
        emu::ctl("log clear");
        // The fault goes on whichever message the case runs; the casts give both branches of the
        // conditional the same type.
        emu::ctl(emu::fault(0, c.ffe ? static_cast<const card_msg_s&>(k_port_debug_serdes_ffe_dump_msg)
                                     : static_cast<const card_msg_s&>(k_port_debug_serdes_pma_dump_msg),
                            c.fault));
        int32_t status;
        std::string error;
        size_t kept;
        if (c.ffe) {
            auto f = ffe(0, PORT_SERDES_ALL_LANES);
            status = f.status, error = f.error, kept = f.ports.size();
        } else {
            auto p = pma(0, PORT_SERDES_ALL_LANES);
            status = p.status, error = p.error, kept = p.ports.size();
        }
        EXPECT_EQ(status, -1);
        EXPECT_EQ(error, prefix(0) + c.error);
        // Only port 1, fully answered, stays in the context.
        EXPECT_EQ(kept, 1u);
        const auto asked = sent(0, 17, c.ffe ? PORT_DEBUG_SERDES_FFE_DUMP_OPCODE : PORT_DEBUG_SERDES_PMA_DUMP_OPCODE);
        // Twelve requests, the last for port 2 lane 3: nothing is asked after the failure.
        ASSERT_EQ(asked.size(), 12u);
        EXPECT_EQ(asked.back(), req(2, 3));
    }

    // Status 11 is an answer.
    emu::ctl("fault clear");
    // Unlike status 5, a reply with status 11 is taken as an answer: the call succeeds and both
    // ports are kept.
    emu::ctl(emu::fault(0, k_port_debug_serdes_pma_dump_msg, "status 11"));
    auto p = pma(0, 2);
    EXPECT_EQ(p.status, 0) << p.error;
    EXPECT_EQ(p.ports.size(), 2u);
}

}  // namespace
