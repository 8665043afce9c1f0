// The per-card runners: the report layouts of an action (through
// action_probe, an action on card_action_run), and the flags the views
// register through register_card_flags.
#include "cardmsg/jvx_card_svc_msg.h"
#include "cardmsg/jvx_device_msg.h"
#include "cardmsg/jvx_pipeline_msg.h"
#include "tests/card/card_test_util.h"

namespace {

using cardtest::CardCmd;

class CardAction : public CardCmd {
  protected:
    testsupport::run_result probe(std::vector<std::string> args, const std::vector<std::string>& env = {}) {
        args.insert(args.begin(), testsupport::built("action_probe"));
        return testsupport::run(args, env);
    }
    std::string line(int i, const char* result) { return prefix(i) + result + "\n"; }
};

// Every layout with all cards well and with the second card failing: where
// the result lines, the error text and the blank lines go.
TEST_F(CardAction, ReportLayouts) {
    const std::string text = prefix(1) + "ERROR - Failed to update card config preference, status : 2\n";
    const std::string ok0 = line(0, "Successful"), ok1 = line(1, "Successful");
    struct case_s {
        const char* layout;
        bool fail;
        std::string out, err;
        bool quiet = false;
    };
    const std::vector<case_s> cases = {
        {"0", false, "\n" + ok0 + ok1 + "\n", ""},
        {"0", true, "\n" + ok0 + line(1, "Unsuccessful") + "\n\n", text},
        {"1", false, ok0 + ok1, ""},
        {"1", true, "\n" + ok0, text + "\n"},
        {"2", false, ok0 + ok1, ""},
        {"2", true, ok0, text},
        // A quiet error pass counts the failed card and writes nothing.
        {"0", true, "\n" + ok0 + line(1, "Unsuccessful") + "\n", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("layout ") + c.layout + (c.fail ? ", second card failing" : "") +
                     (c.quiet ? ", quiet" : ""));
        emu::ctl("fault clear");
        if (c.fail) emu::ctl(emu::fault(1, k_card_config_preference_update_msg, "status 2"));
        std::vector<std::string> args = {"--layout", c.layout, "--mode", "2"};
        if (c.quiet) args.push_back("--quiet");
        auto r = probe(args);
        EXPECT_EQ(r.status, c.fail ? 255 : 0);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(emu::ctl("get 0 config_preference"), "2\n");
    }
}

// A card that selection could not read fails the command though every
// selected card succeeded; a card that misses the deadline is "Unsuccessful"
// with the time-out text.
TEST_F(CardAction, UnreadCardAndLateCardFail) {
    emu::ctl(emu::fault(0, k_device_info_get_msg, "errno 5 times=1"));
    auto r = probe({});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "\n" + line(1, "Successful") + "\n");
    EXPECT_NE(r.err.find("ERROR - Failed to get NIC " + cards[0].bdf + " information\n"), std::string::npos) << r.err;

    emu::ctl("fault clear");
    emu::ctl(emu::fault(1, k_card_config_preference_update_msg, "delay 2500"));
    r = probe({}, {"TARVOK_CMD_TIMEOUT=1"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "\n" + line(0, "Successful") + line(1, "Unsuccessful") + "\n\n");
    EXPECT_EQ(r.err, prefix(1) + "ERROR - Connection timed out\n");
}

// The selection and --json flags of the landed views, as their help lists
// them: one registration call each, with the texts of each command.
TEST_F(CardCmd, ViewFlagTexts) {
    auto flag = [](const std::string& left, const std::string& usage) {
        return "  " + left + std::string(left.size() < 70 ? 70 - left.size() : 0, ' ') + usage + "\n";
    };
    const std::string nic_card =
        flag("--card, -c <card-uuid1, card-uuid2, ...>", "Specify NIC/card UUIDs as comma separated list") +
        flag("--bdf, -b <card-bdf1, card-bdf2, ...>", "Specify NIC/card PCIe BDFs as comma separated list");
    const std::string arg = flag("--card, -c <ARG>", "Specify NIC UUIDs as comma separated list") +
                            flag("--bdf, -b <ARG>", "Specify NIC PCIe BDFs as comma separated list");
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"show", "card"},
         "\nFlags:\n" + flag("--detail, -d", "Show NIC/card information in detail") +
             flag("--json, -j", "Show NIC/card information in json format") + "\nGlobal Flags:\n" + nic_card},
        {{"show", "multiplane"},
         "\nFlags:\n" + flag("--json, -j", "Display output in JSON format") + "\nGlobal Flags:\n" + arg},
        {{"show", "card", "time"},
         "\nFlags:\n" + flag("--json, -j", "Show NIC time information in json format") + "\nGlobal Flags:\n" +
             nic_card},
        {{"show", "card", "heartbeat"},
         "\nFlags:\n" + flag("--json, -j", "Show NIC heartbeat information in json format") + "\nGlobal Flags:\n" +
             nic_card},
        {{"show", "card", "config-preference"},
         "\nFlags:\n" + flag("--json, -j", "Show card configuration preference mode in json format") +
             "\nGlobal Flags:\n" + nic_card},
        {{"update", "card", "config-preference"},
         "\nFlags:\n" + flag("--workload", "Enable preference for workload/host/driver driven configuration") +
             flag("--provider", "Enable preference for provider driven configuration") +
             flag("--yes, -y", "Assume yes to config-preference mode switch") + "\nGlobal Flags:\n" + arg},
    };
    for (const auto& [words, flags] : cases) {
        auto args = words;
        args.push_back("--help");
        auto r = tarvok(args);
        SCOPED_TRACE(words.back());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(flags), std::string::npos) << r.out;
    }
}

}  // namespace
