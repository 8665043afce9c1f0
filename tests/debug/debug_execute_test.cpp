// debug execute against the emulated cards' shells: the output however the
// end marker arrives, never the marker itself, and the failures of a card
// whose shell misbehaves.
#include "cardmsg/jvx_debug_msg.h"
#include "tests/card/card_test_util.h"

namespace {

using cardtest::CardCmd;
using strings = std::vector<std::string>;

class DebugExecute : public CardCmd {
  protected:
    testsupport::run_result execute(const std::string& cmd, const strings& more = {},
                                    const strings& env = {}) {
        strings words = {"debug", "execute", "-s", cmd};
        words.insert(words.end(), more.begin(), more.end());
        return tarvok(words, env);
    }
    // One card's block of output.
    std::string block(int card, const std::string& output) {
        return "NIC : " + uuid(card) + " (" + cards[card].bdf + ")\n\n" + output + "\n" + cardtest::dashes(100) + "\n";
    }
    strings sent_shell(int card) { return sent(card, JVX_EP_COREDUMP, CARD_SHELL_OPCODE); }
};

TEST_F(DebugExecute, PrintsEachCardsOutput) {
    auto r = execute("echo hello world");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n" + block(0, "hello world\n") + block(1, "hello world\n"));
    EXPECT_EQ(r.err, "");

    // The run request carries the command and a marker of its own.
    const strings reqs = sent_shell(0);
    ASSERT_GE(reqs.size(), 2u);
    const std::string cmd_hex = "6563686f2068656c6c6f20776f726c64";  // "echo hello world"
    EXPECT_EQ(reqs[0].substr(0, cmd_hex.size() + 2), cmd_hex + "00");
    EXPECT_EQ(reqs[0].substr(512, 8), "73746f70");  // "stop" at the marker field
    EXPECT_EQ(reqs[0].substr(1024), "00000000");    // mode: run
    EXPECT_EQ(reqs[1], std::string(1024, '0') + "01000000");  // a poll: all zero but its mode
}

// Three replies of output, then the marker: in a reply of its own, in the
// reply of the last output bytes, or split over two replies. The output is
// the same each time, and no marker byte is in it.
TEST_F(DebugExecute, EndMarkerWhereverItComes) {
    struct case_s {
        const char* end;
        size_t requests;  // the run, then the polls up to the marker's last byte
    };
    const case_s cases[] = {{"marker", 5}, {"joined", 4}, {"split", 6}};
    std::string first;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.end);
        emu::ctl("log clear");
        set(0, "shell_end", c.end);
        auto r = execute("version", {"-c", uuid(0)});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(sent_shell(0).size(), c.requests);
        const std::string head = "\nNIC : " + uuid(0) + " (" + cards[0].bdf + ")\n\nFirmware : velnor-0 ";
        EXPECT_EQ(r.out.rfind(head, 0), 0u) << r.out;
        EXPECT_EQ(r.out.find("stop"), std::string::npos) << r.out;
        if (first.empty()) {
            first = r.out;
            // Three replies' worth: more than two full ones.
            EXPECT_GT(r.out.size(), 2 * CARD_SHELL_OUT_MAX + head.size() + 104);
        }
        EXPECT_EQ(r.out, first);
    }
}

// The shell's output is card text: on the terminal a control byte shows as
// \xNN, line feeds and tabs stay.
TEST_F(DebugExecute, ControlBytesShownEscaped) {
    auto r = execute("echo \x1b[2J\ta\rb\x07", {"-c", uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n" + block(0, "\\x1b[2J\ta\\x0db\\x07\n"));
}

TEST_F(DebugExecute, CommandLengthLimit) {
    const std::string ok = "echo " + std::string(245, 'x');
    auto r = execute(ok, {"-c", uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n" + block(0, std::string(245, 'x') + "\n"));

    emu::ctl("log clear");
    r = execute(ok + "x", {"-c", uuid(0)});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "\n\n");
    EXPECT_EQ(r.err, prefix(0) + "ERROR - Shell command length is too big\n");
    EXPECT_TRUE(sent_shell(0).empty());
}

TEST_F(DebugExecute, EmptyCommandTouchesNoCard) {
    auto r = tarvok({"debug", "execute"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "ERROR - Command string cannot be empty\n");
    EXPECT_EQ(r.out, tarvok({"debug", "execute", "--help"}).out);
    EXPECT_EQ(emu::ctl("log"), "");
}

// A misbehaving shell fails its card: the other card's output is shown, the
// failing card's text goes to stderr after one blank line on stdout. A card
// that fell silent before its marker still shows what it wrote.
TEST_F(DebugExecute, FailingShellFailsItsCard) {
    struct case_s {
        const char* label;
        strings setup;           // control requests for card 1
        const char* err;         // card 1's text, after its prefix
        bool output_shown;       // card 1's partial output is printed
        strings env = {};
    };
    const std::string status = emu::fault(1, k_card_shell_msg, "status 3");
    const std::string card_err = emu::fault(1, k_card_shell_msg, "errno 5");
    const std::string short_reply = emu::fault(1, k_card_shell_msg, "size 8");
    const case_s cases[] = {
        {"no marker", {"set 1 shell_end none"}, "ERROR - End marker not received, output incomplete\n", true},
        {"length beyond the reply", {"set 1 shell_end long"}, "ERROR - Executing shell command failed, length 4000\n",
         false},
        {"status", {status}, "ERROR - Executing shell command failed, status 3\n", false},
        {"card errno", {card_err}, "ERROR - Executing shell command failed, err 5\n", false},
        {"card errno, IPC errors ignored", {card_err}, "ERROR - Executing shell command failed, err 5\n", false,
         {"IGNORE_IPC_ERR=1"}},
        {"reply inside its header", {short_reply}, "ERROR - Executing shell command failed, ret 8\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        emu::reset();
        for (const auto& line : c.setup) emu::ctl(line);
        auto r = execute("echo hi", {}, c.env);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, prefix(1) + c.err);
        EXPECT_EQ(r.out, "\n\n" + block(0, "hi\n") + (c.output_shown ? block(1, "hi\n") : ""));
    }
}

}  // namespace
