// debug update trace, multiplane, health-monitor and card hardware-config
// against the emulator: what each sends, what the card then holds, and the
// texts of refused flags and failing cards.
#include "cardmsg/jvx_debug_msg.h"
#include "cardmsg/jvx_device_msg.h"
#include "cardmsg/jvx_env_msg.h"
#include "cardmsg/jvx_pipeline_msg.h"
#include "cardmsg/pal_boardcfg_msg.h"
#include "commands/debug/debug_execute.h"
#include "commands/debug/debug_update_health_monitor.h"
#include "commands/debug/debug_update_multiplane.h"
#include "commands/debug/debug_update_trace.h"
#include "tests/card/card_test_util.h"

namespace {

using cardtest::CardCmd;
using strings = std::vector<std::string>;

class DebugUpdate : public CardCmd {
  protected:
    std::string help(strings words) {
        words.push_back("--help");
        return tarvok(words).out;
    }
    strings sent_trace(int card) { return sent(card, JVX_EP_PORT, TRACE_LEVEL_UPDATE_OPCODE); }
    strings sent_erase(int card) { return sent(card, BOARDCFG_IPC_EP, BOARDCFG_IPC_OP_ERASE); }
    std::string ok(int card) { return prefix(card) + "Successful\n"; }
    std::string failed(int card) { return prefix(card) + "Unsuccessful\n"; }
};

const strings k_trace = {"debug", "update", "trace"};
const strings k_multiplane = {"debug", "update", "multiplane"};
const strings k_health = {"debug", "update", "health-monitor"};
const strings k_hwcfg = {"debug", "update", "card", "hardware-config"};

strings with(strings words, const strings& more) {
    words.insert(words.end(), more.begin(), more.end());
    return words;
}

// --- trace ---

// Names are exact: a module or level in other letters is refused before any
// card is asked, with the command's help.
TEST_F(DebugUpdate, TraceRefusesMissingOrUnknownNames) {
    struct case_s {
        strings flags;
        const char* err;
    };
    const case_s cases[] = {
        {{"-l", "info"}, "ERROR - module cannot be empty\n"},
        {{"-m", "LinkMgr", "-l", "info"}, "ERROR - Unknown module specified\n"},
        {{"-m", "qosmgr"}, "ERROR - trace level must be specified\n"},
        {{"-m", "qosmgr", "-l", "Verbose"}, "ERROR - Invalid trace level specified\n"},
    };
    const std::string usage = help(k_trace);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        auto r = tarvok(with(k_trace, c.flags));
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, usage);
        EXPECT_TRUE(sent_trace(0).empty());
    }
}

TEST_F(DebugUpdate, TraceSendsTheModuleAndLevel) {
    struct case_s {
        const char* module;
        const char* level;
        const char* data;  // the request, as the card's log shows it
        const char* level_held;
    };
    const case_s cases[] = {
        {"qosmgr", "verbose", "0300000005000000", "5\n"},
        {"linkmgr", "none", "0100000000000000", "0\n"},
        {"nicmgr", "debug", "0200000004000000", "4\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.module);
        emu::ctl("log clear");
        auto r = tarvok(with(k_trace, {"-m", c.module, "-l", c.level, "-c", uuid(0)}));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, ok(0) + "\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(sent_trace(0), strings{c.data});
        EXPECT_TRUE(sent_trace(1).empty());
        EXPECT_EQ(emu::ctl({"get", "0", std::string("trace_") + c.module}), c.level_held);
    }
}

// The result lines, one blank line, then the failing card's text and
// nothing after it; 11 from the card passes.
TEST_F(DebugUpdate, TraceReportsEachCard) {
    struct case_s {
        const char* fault;  // on card 1
        std::string err;    // card 1's text, after its prefix; empty: it succeeds
    };
    const case_s cases[] = {
        {"status 11", ""},
        {"status 2", "ERROR - Failed to update trace level, status : 2\n"},
        {"errno 5", "ERROR - Failed to update trace level, err : 5\n"},
        {"size 3", "ERROR - TRACE_LEVEL_UPDATE IPC response size 3 doesn't match expected size 4\n"},
        {"size 0", "ERROR - TRACE_LEVEL_UPDATE IPC response size 0 doesn't match expected size 4\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        emu::ctl("fault clear");
        emu::ctl(emu::fault(1, k_trace_level_update_msg, c.fault));
        auto r = tarvok(with(k_trace, {"-m", "nicmgr", "-l", "warn"}));
        EXPECT_EQ(r.status, c.err.empty() ? 0 : 255);
        EXPECT_EQ(r.out, ok(0) + (c.err.empty() ? ok(1) : failed(1)) + "\n");
        EXPECT_EQ(r.err, c.err.empty() ? "" : prefix(1) + c.err);
    }
}

// --- multiplane ---

TEST_F(DebugUpdate, MultiplaneStatusRoundTrips) {
    auto r = tarvok(with(k_multiplane, {"--status", "0x0305", "-c", uuid(0)}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n" + ok(0) + "\n");
    EXPECT_EQ(r.err, "");
    r = tarvok({"show", "multiplane", "-j", "-c", uuid(0)});
    EXPECT_NE(r.out.find("\"plane-status\": \"00000101\",\n            \"epoch\": \"3\"\n"), std::string::npos) << r.out;

    // The whole range, and no --status at all.
    struct case_s {
        strings flags;
        const char* data;
    };
    const case_s cases[] = {{{"--status", "65535"}, "ffff"}, {{}, "0000"}, {{"--status", "258"}, "0201"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        emu::ctl("log clear");
        r = tarvok(with(k_multiplane, with(c.flags, {"-c", uuid(1)})));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(sent(1, JVX_EP_PIPELINE, MULTIPLANE_BMP_UPDATE_OPCODE), strings{c.data});
    }
}

TEST_F(DebugUpdate, MultiplaneRefusesAStatusOverSixteenBits) {
    auto r = tarvok(with(k_multiplane, {"--status", "65536"}));
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "ERROR - Invalid status value. Must be between 0 and 65535\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(emu::ctl("log"), "");
}

// --- health-monitor ---

TEST_F(DebugUpdate, HealthMonitorSwitchesTheCard) {
    auto r = tarvok(with(k_health, {"--disable", "-c", uuid(0)}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n" + prefix(0) + "health monitor disable successful\n\n");
    EXPECT_EQ(r.err, "");
    r = tarvok({"show", "card", "-d", "-c", uuid(0)});
    EXPECT_NE(r.out.find(cardtest::fmt("%-30s : %s\n", {"Health monitor", "disabled"})), std::string::npos) << r.out;

    r = tarvok(with(k_health, {"--enable", "-c", uuid(0)}));
    EXPECT_EQ(r.out, "\n" + prefix(0) + "health monitor enable successful\n\n");
    EXPECT_EQ(emu::ctl("get 0 health_monitor"), "1\n");
}

TEST_F(DebugUpdate, HealthMonitorWantsOneOfItsSwitches) {
    const std::string usage = help(k_health);
    struct case_s {
        strings flags;
        const char* err;
    };
    const case_s cases[] = {
        {{"--enable", "--disable"}, "ERROR - Cannot specify both --enable and --disable\n"},
        {{}, "ERROR - Must specify --enable or --disable\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        auto r = tarvok(with(k_health, c.flags));
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "\n" + usage);
    }
    EXPECT_EQ(emu::ctl("log"), "");
}

// A reply too short for its record fails, whatever its status word says.
TEST_F(DebugUpdate, HealthMonitorShortReplyFails) {
    emu::ctl(emu::fault(1, k_health_monitor_msg, "size 4"));
    auto r = tarvok(with(k_health, {"--enable"}));
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "\n" + prefix(0) + "health monitor enable successful\n" + prefix(1) +
                         "health monitor enable unsuccessful\n\n\n");
    EXPECT_EQ(r.err, prefix(1) + "ERROR - HEALTH_MONITOR IPC response size 4 doesn't match expected size 8\n");
}

// A card the selection could not read fails health-monitor, not the
// multiplane knob.
TEST_F(DebugUpdate, SkippedCardFailsOnlyHealthMonitor) {
    emu::ctl(emu::fault(1, k_device_info_get_msg, "errno 5"));
    auto r = tarvok(with(k_health, {"--enable"}));
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "\n" + prefix(0) + "health monitor enable successful\n\n");
    EXPECT_NE(r.err.find(cards[1].bdf), std::string::npos) << r.err;

    r = tarvok(with(k_multiplane, {"--status", "1"}));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "\n" + ok(0) + "\n");
    EXPECT_NE(r.err.find(cards[1].bdf), std::string::npos) << r.err;
}

// --- card hardware-config ---

// Each card's own store, whatever card the environment names for the
// process's store.
TEST_F(DebugUpdate, HardwareConfigErasesEachCardsOwnStore) {
    auto r = tarvok(with(k_hwcfg, {"--erase", "-c", uuid(1)}), {"HYVO_BDF=" + cards[0].bdf});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n" + ok(1) + "\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(sent_erase(1), (strings{"00000000", "01000000", "02000000"}));
    EXPECT_TRUE(sent_erase(0).empty());

    emu::ctl("log clear");
    r = tarvok(with(k_hwcfg, {"--erase"}));
    EXPECT_EQ(r.out, "\n" + ok(0) + ok(1) + "\n");
    for (int i : {0, 1}) EXPECT_EQ(sent_erase(i).size(), 3u);
}

// The first failure stops the card's erase; its text, without the card
// prefix, follows the result lines.
TEST_F(DebugUpdate, HardwareConfigStopsAtTheFirstFailure) {
    struct case_s {
        std::string fault;
        const char* err;
        strings erased;
    };
    const case_s cases[] = {
        {emu::fault(1, k_boardcfg_erase_msg, "errno 5 skip=1"), "Failed to erase board config for part id 1\n",
         {"00000000", "01000000"}},
        {emu::fault(1, k_boardcfg_nparts_msg, "errno 5"), "Failed find number of board config parts\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        emu::ctl("fault clear");
        emu::ctl("log clear");
        emu::ctl(c.fault);
        auto r = tarvok(with(k_hwcfg, {"--erase"}));
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, "\n" + ok(0) + failed(1) + "\n\n");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(sent_erase(1), c.erased);
        EXPECT_EQ(sent_erase(0).size(), 3u);
    }
}

// The erase has no reply; a card that sends one anyway (a status) is not
// read past what the command gave it room for.
TEST_F(DebugUpdate, HardwareConfigEraseAnsweredWithAPayload) {
    emu::ctl(emu::fault(1, k_boardcfg_erase_msg, "status 7"));
    auto r = tarvok(with(k_hwcfg, {"--erase"}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(sent_erase(1).size(), 3u);
}

TEST_F(DebugUpdate, HardwareConfigWantsErase) {
    auto r = tarvok(k_hwcfg);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "ERROR - Either \"--erase\" or \"--mode\" flag is mandatory\n");
    EXPECT_EQ(r.out, help(k_hwcfg));
    EXPECT_EQ(emu::ctl("log"), "");

    // The card level only groups it.
    r = tarvok({"debug", "update", "card"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out.rfind("Usage:\n", 0), 0u) << r.out;
}

// A card whose channel does not open: the shell names the card's BDF, the
// knobs give the open text; nothing is sent.
TEST(DebugWorkers, ChannelOpenFailure) {
    card_s card;
    card.uuid = "u";
    card.bdf = "0000:fe:00.0";  // no such function
    const std::string prefix = "NIC u (0000:fe:00.0) : ";
    auto run = [&](auto ctxt, auto cb) {
        ctxt.card = card;
        cb(ctxt);
        EXPECT_EQ(ctxt.status, -1);
        return ctxt.error;
    };
    card_shell_cmd_ctxt_s shell;
    shell.command = "version";
    EXPECT_EQ(run(shell, card_shell_command_execute_cb),
              prefix + "ERROR - Failed to connect to NIC 0000:fe:00.0 for executing shell command\n");
    const std::string open = prefix + "ERROR - Failed to open IPC connection\n";
    EXPECT_EQ(run(trace_level_update_ctxt_s{}, trace_level_update_cb), open);
    EXPECT_EQ(run(multiplane_status_update_ctxt_s{}, multiplane_status_update_cb), open);
    EXPECT_EQ(run(health_monitor_update_ctxt_s{}, health_monitor_update_cb), open);
}

}  // namespace
