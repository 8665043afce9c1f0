// The serdes and PRBS commands as the program runs them, over three cards:
// what each card's failure or lateness does to the others, the JSON
// document of the serdes views when no card answered (and its absence for
// show port prbs), the lane check before any card, and the PRBS updates'
// checks, requests and result lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cardmsg/jvx_serdes_msg.h"
#include "tests/serdes/serdes_test_util.h"
#include "tests/support/emu_ctl.h"

namespace {

using serdestest::cfmt;
using strings = std::vector<std::string>;

const strings k_serdes = {"show", "port", "internal", "serdes"};

strings with(strings path, const strings& more) {
    path.insert(path.end(), more.begin(), more.end());
    return path;
}

// A PRBS request as the card gets it: ifindex, pattern, three zero bytes, time.
std::string prbs_req(uint32_t ifindex, uint8_t pattern, uint32_t timer) {
    const auto le = [](uint32_t v) {
        return cfmt("%02x%02x%02x%02x", v & 0xff, v >> 8 & 0xff, v >> 16 & 0xff, v >> 24);
    };
    return le(ifindex) + cfmt("%02x000000", pattern) + le(timer);
}

class SerdesRun : public serdestest::SerdesViews {
  protected:
    SerdesRun() { card_count = 3; }
    void SetUp() override {
        SerdesViews::SetUp();
        set(2, "mac", "02:00:00:00:00:03");
    }
    // Nothing of the port service reached any card.
    bool no_card_asked() {
        for (int i = 0; i < 3; i++) {
            if (emu::ctl("log " + std::to_string(i)).find(" ep=17 ") != std::string::npos) return false;
        }
        return true;
    }
};

// One failing or late card leaves the others printed; the result is a
// failure whichever way the card failed.
TEST_F(SerdesRun, OneCardFailsOrIsLate) {
    const strings view = with(k_serdes, {"signal-detect"});
    auto r = tarvok(view);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(r.out.rfind("\n" + nic(0), 0), 0u) << r.out;
    const size_t at1 = r.out.find(nic(1)), at2 = r.out.find(nic(2));
    EXPECT_NE(at1, std::string::npos);
    EXPECT_NE(at2, std::string::npos);
    EXPECT_LT(at1, at2);

    emu::ctl(emu::fault(1, k_port_serdes_signal_detect_get_msg, "status 5"));
    r = tarvok(view);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err.rfind("NIC " + uuid(1), 0), 0u) << r.err;
    EXPECT_EQ(r.err.find(uuid(0)), std::string::npos);
    EXPECT_EQ(r.out.rfind("\n" + nic(0), 0), 0u) << r.out;
    EXPECT_EQ(r.out.find(nic(1)), std::string::npos);
    EXPECT_NE(r.out.find(nic(2)), std::string::npos);

    emu::ctl("fault clear");
    emu::ctl(emu::fault(1, k_port_serdes_signal_detect_get_msg, "delay 3000"));
    r = tarvok(view, {"TARVOK_CMD_TIMEOUT=1"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "NIC " + uuid(1) + " (" + cards[1].bdf + ") : ERROR - Connection timed out\n");
    EXPECT_NE(r.out.find(nic(0)), std::string::npos);
    EXPECT_EQ(r.out.find(nic(1)), std::string::npos);
}

// With every card failing, the serdes views still print their document
// after the blank line; show port prbs prints none.
TEST_F(SerdesRun, EveryCardFailsInJson) {
    for (int i = 0; i < 3; i++) {
        emu::ctl(emu::fault(i, k_port_serdes_cdr_lock_get_msg, "status 5"));
        emu::ctl(emu::fault(i, k_port_debug_prbs_status_get_msg, "errno 5"));
    }
    auto r = tarvok(with(k_serdes, {"cdr-lock", "-j"}));
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "\n{\n    \"nic\": \"\"\n}\n\n");
    for (int i = 0; i < 3; i++) EXPECT_NE(r.err.find("NIC " + uuid(i)), std::string::npos) << r.err;

    r = tarvok({"show", "port", "prbs", "-j"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "\n\n");
    for (int i = 0; i < 3; i++) EXPECT_NE(r.err.find("NIC " + uuid(i)), std::string::npos) << r.err;
}

// Without --port every card is asked once, for ifindex 0.
TEST_F(SerdesRun, PrbsStatusOfEveryCard) {
    auto r = tarvok({"show", "port", "prbs"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("\n" + nic(0), 0), 0u) << r.out;
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(sent(i, 17, PORT_DEBUG_PRBS_STATUS_GET_OPCODE), strings{prbs_req(0, 0, 0)}) << i;
    }
}

// A lane above 7 is refused before anything else is looked at; 0x3 is lane 3.
TEST_F(SerdesRun, LaneCheckedBeforeAnyCard) {
    emu::ctl("log clear");
    for (const char* view : {"pma-debug", "ffe"}) {
        SCOPED_TRACE(view);
        auto r = tarvok(with(k_serdes, {view, "--lane", "8", "-c", "00000000-0000-0000-0000-000000000000"}));
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "ERROR - Invalid input for lane, allowed range [0 - 7]\n");
        EXPECT_EQ(emu::ctl("log 0"), "");
    }
    auto r = tarvok(with(k_serdes, {"pma-debug", "--lane", "0x3", "-p", port_uuid(0, 1)}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(sent(0, k_port_debug_serdes_pma_dump_msg.endpoint, k_port_debug_serdes_pma_dump_msg.opcode),
              strings{"0000011103000000"});
}

// The group nodes print their usage and fail without an error text.
TEST_F(SerdesRun, GroupNodesNotRunnable) {
    for (const strings& words : {k_serdes, strings{"debug", "update", "port", "prbs"}}) {
        auto r = tarvok(words);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.rfind("Usage:\n", 0), 0u) << r.out;
    }
}

// The three updates: the port checked first, the pattern next, no card
// asked on either failure; then one request per port with the pattern or
// the time, and a line per card.
TEST_F(SerdesRun, PrbsUpdates) {
    const strings prbs = {"debug", "update", "port", "prbs"};
    const std::string ports = port_uuid(0, 1) + "," + port_uuid(1, 1);
    const std::string mandatory = "ERROR - port_id --port is mandatory\n";
    struct refused_s {
        strings words;
        std::string err;
        bool help;
    };
    const std::vector<refused_s> refused = {
        {{"generate", "-p", ports, "--pattern", "PRBS9"}, "ERROR - Invalid PRBS pattern, refer to help\n", true},
        {{"check", "-p", ports, "--pattern", "prbs8"}, "ERROR - Invalid PRBS pattern, refer to help\n", true},
        {{"generate", "--pattern", "PRBS9"}, mandatory, true},
        {{"check"}, mandatory, true},
        {{"ber-timer", "--time", "5"}, mandatory, false},
    };
    for (const refused_s& c : refused) {
        SCOPED_TRACE(c.words[0] + " " + std::to_string(c.words.size()));
        auto r = tarvok(with(prbs, c.words));
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, c.err);
        if (c.help) {
            EXPECT_NE(r.out.find("Usage:\n  tarvok debug update port prbs " + c.words[0]), std::string::npos) << r.out;
        } else {
            EXPECT_EQ(r.out, "");
        }
    }
    EXPECT_TRUE(no_card_asked());

    struct sent_s {
        strings words;
        uint32_t opcode;
        uint8_t pattern;
        uint32_t timer;
    };
    // The checker always carries the 3-second BER timer the firmware expects.
    const std::vector<sent_s> cases = {
        {{"generate"}, PORT_DEBUG_PRBS_GENERATOR_ENABLE_OPCODE, 7, 0},
        {{"generate", "--pattern", "prbs7"}, PORT_DEBUG_PRBS_GENERATOR_ENABLE_OPCODE, 1, 0},
        {{"check", "--pattern", "prbs23"}, PORT_DEBUG_PRBS_CHECKER_ENABLE_OPCODE, 6, 3},
        {{"ber-timer"}, PORT_DEBUG_PRBS_TIMER_UPDATE_OPCODE, 0, 3},
        {{"ber-timer", "--time", "0"}, PORT_DEBUG_PRBS_TIMER_UPDATE_OPCODE, 0, 0},
    };
    for (const sent_s& c : cases) {
        SCOPED_TRACE(c.words.back());
        emu::ctl("log clear");
        auto r = tarvok(with(with(prbs, c.words), {"-p", ports}));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "\n" + prefix(0) + "Successful\n" + prefix(1) + "Successful\n\n");
        for (int i = 0; i < 2; i++) {
            EXPECT_EQ(sent(i, 17, c.opcode), strings{prbs_req(ifindex(1), c.pattern, c.timer)}) << i;
        }
        EXPECT_EQ(sent(2, 17, c.opcode), strings{});
    }

    emu::ctl(emu::fault(0, k_port_debug_prbs_generator_enable_msg, "errno 5"));
    auto r = tarvok(with(prbs, {"generate", "-p", ports}));
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "\n" + prefix(0) + "Unsuccessful\n" + prefix(1) + "Successful\n\n\n");
    EXPECT_EQ(r.err.rfind("NIC " + uuid(0), 0), 0u) << r.err;
}

}  // namespace
