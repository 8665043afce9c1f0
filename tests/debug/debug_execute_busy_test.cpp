// debug execute against a busy card shell, on a faster clock: the command is
// sent again 2 seconds after each busy reply, and the fifth busy reply fails
// the card.
#include "cardmsg/jvx_debug_msg.h"
#include "tests/card/card_test_util.h"

namespace {

using cardtest::CardCmd;

class DebugExecuteBusy : public CardCmd {
  protected:
    std::vector<std::string> sent_shell(int card) { return sent(card, JVX_EP_COREDUMP, CARD_SHELL_OPCODE); }
};

TEST_F(DebugExecuteBusy, BusyShellGetsTheCommandAgain) {
    struct case_s {
        const char* busy;  // the shell's busy answers, one per request
        int status;
        const char* err;   // after card 0's prefix
        size_t runs;       // run requests card 0 got
    };
    const case_s cases[] = {
        {"1,1,0", 0, "", 3},
        // Busy at a poll: the shell lost the command, which goes again.
        {"0,1,0", 0, "", 2},
        {"1", 255, "ERROR - Card shell busy, command not executed\n", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.busy);
        emu::reset();
        set(0, "shell_busy", c.busy);
        auto r = tarvok({"debug", "execute", "-s", "echo up", "-c", uuid(0)});
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, *c.err ? prefix(0) + c.err : "");
        size_t runs = 0;
        for (const std::string& req : sent_shell(0)) runs += req.substr(1024) == "00000000";
        EXPECT_EQ(runs, c.runs);
        if (c.status == 0) {
            EXPECT_NE(r.out.find("\n\nup\n\n"), std::string::npos) << r.out;
        }
    }
}

}  // namespace
