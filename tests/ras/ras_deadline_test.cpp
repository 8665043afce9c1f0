// The first card's catalogue is read before any worker starts, for a lookup
// by names and for the injection's checks: a card that falls silent there
// ends the command by its deadline, with the card's time-out text.
#include <chrono>

#include "tests/ras/ras_test_util.h"

namespace {

using rastest::RasCmd;
using RasDeadline = RasCmd;

TEST_F(RasDeadline, SilentFirstCardEndsTheLookupByTheDeadline) {
    struct silent_case {
        std::vector<std::string> args;
        std::string fault;
        std::string err;
    };
    const std::vector<silent_case> cases = {
        {{"show", "card", "internal", "ras", "statistics", "--block", "B0", "-s", "S1"},
         emu::fault(0, k_ras_get_next_block_msg, "delay 20000"),
         "ERROR - Failed to send GET_NEXT_BLOCK, err : Connection timed out\n"},
        {{"debug", "card", "internal", "ras", "inject", "event", "--handle", "0x1f", "-m", "parity"},
         emu::fault(0, k_ras_get_type_map_msg, "delay 20000"),
         "ERROR - Failed to send GET_TYPE_MAP, err : Connection timed out\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        emu::ctl("fault clear");
        emu::ctl(c.fault);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-c", uuid(0)});
        const auto t0 = std::chrono::steady_clock::now();
        auto r = tarvok(args, {"TARVOK_CMD_TIMEOUT=1"});
        const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, prefix(0) + c.err);
        // About a second on a quiet machine; on any, well below the card's silence.
        EXPECT_LT(secs, 15.0);
    }
}

TEST_F(RasDeadline, CardSelectionGaveUpOnIsNotAskedAgain) {
    emu::ctl("fault add 0 * * noreply");
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"show", "card", "internal", "ras", "statistics", "--block", "B0", "-s", "S1"},
             {"debug", "card", "internal", "ras", "inject", "event", "--handle", "0x1f", "-m", "parity"},
         }) {
        SCOPED_TRACE(args[0]);
        std::vector<std::string> a = args;
        a.insert(a.end(), {"-c", uuid(0) + "," + uuid(1)});
        const auto t0 = std::chrono::steady_clock::now();
        auto r = tarvok(a, {"TARVOK_CMD_TIMEOUT=1"});
        const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, prefix(0) + "ERROR - Connection timed out\n");
        EXPECT_LT(secs, 15.0);
        EXPECT_TRUE(sent(1, JVX_EP_RAS, RAS_INJECT_ERROR_OPCODE).empty());
    }
}

}  // namespace
