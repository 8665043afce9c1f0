// update card config-preference and update card cmb, and the children the
// update card node lists, against the emulator.
#include "cardmsg/jvx_card_svc_msg.h"
#include "cardmsg/jvx_device_msg.h"
#include "tests/card/card_test_util.h"

namespace {

using cardtest::CardCmd;

// The warning is printed before the prompt unless the prompt is skipped with the yes flag.
const std::string k_warning =
    "WARNING: Any config preference mode dependent configuration pushed earlier is not erased automatically, user "
    "must re-configure such features again for functional correctness\n";
// The prompt ends without a newline, so the refusal text or the newline after an accepted answer
// continues the same line.
const std::string k_prompt = "Do you want to continue? (yes/no): ";

// --- update card config-preference ---

class UpdateConfigPref : public CardCmd {
  protected:
    // The payloads that were sent to one card as config-preference updates on the LIF endpoint.
    // Workload is sent as "01" and provider as "02".
    std::vector<std::string> sent_modes(int card) {
        return sent(card, JVX_EP_LIF, CARD_CONFIG_PREFERENCE_UPDATE_OPCODE);
    }
};

// The answer decides before any card is told anything: only its first word
// counts, in any case.
TEST_F(UpdateConfigPref, AnswerToThePrompt) {
    // refusal is the text printed right after the prompt when the answer is not accepted.
    struct case_s {
        const char* input;
        const char* refusal;  // null: accepted
    };
    // Leading spaces are skipped, and words after the first ("please") are ignored. Empty input
    // and a run of "yes" with no break are invalid.
    const case_s cases[] = {
        {"Y\n", nullptr},          {"YES\n", nullptr},        {"  yes please\n", nullptr},
        {"n\n", "Exiting ...\n"},  {"No\n", "Exiting ...\n"}, {"nope\n", "Invalid input, exiting ...\n"},
        {"", "Invalid input, exiting ...\n"}, {"yesyesyesyesyesyesyesyes\n", "Invalid input, exiting ...\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        // The request log is cleared so that sent_modes sees only this run.
        emu::ctl("log clear");
        set(0, "config_preference", "2");
        // The answer reaches the command on stdin.
        auto r = tarvok({"update", "card", "config-preference", "--workload", "-c", uuid(0)}, {}, c.input);
        if (c.refusal) {
            EXPECT_EQ(r.status, 255);
            EXPECT_EQ(r.out, k_warning + k_prompt + c.refusal);
            EXPECT_TRUE(sent_modes(0).empty());
            EXPECT_EQ(emu::ctl("get 0 config_preference"), "2\n");
        } else {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, k_warning + k_prompt + "\n" + prefix(0) + "Successful\n\n");
            EXPECT_EQ(sent_modes(0), std::vector<std::string>{"01"});
            EXPECT_EQ(emu::ctl("get 0 config_preference"), "1\n");
        }
        // Neither a refusal nor an acceptance writes anything to stderr.
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(UpdateConfigPref, YesSkipsThePrompt) {
    // With the yes flag there is no warning or prompt. With no card named, both cards are updated.
    auto r = tarvok({"update", "card", "config-preference", "--provider", "-y"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n" + prefix(0) + "Successful\n" + prefix(1) + "Successful\n\n");
    for (int i : {0, 1}) EXPECT_EQ(sent_modes(i), std::vector<std::string>{"02"});
}

// The cards are selected (and their default configuration replayed) before
// the flags are looked at: a bad card name wins over a bad flag.
TEST_F(UpdateConfigPref, SelectionComesBeforeTheFlags) {
    // With a valid card, the conflicting flags are the only error, and nothing is printed to
    // stdout.
    auto r = tarvok({"update", "card", "config-preference", "--workload", "--provider", "-c", uuid(0)});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "ERROR - Configuration preferences are mutually exclusive\n");
    EXPECT_EQ(r.out, "");

    // When neither flag is given, the error goes to stderr and the command's help, which names
    // --workload, goes to stdout.
    r = tarvok({"update", "card", "config-preference", "-c", uuid(0)});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "ERROR - Configuration preference must be one of \"--workload\" or \"--provider\"\n");
    EXPECT_NE(r.out.find("--workload"), std::string::npos) << r.out;

    // The bad UUID is reported instead of the flag conflict, and neither card receives an update.
    r = tarvok({"update", "card", "config-preference", "--workload", "--provider", "-c", "nocard"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "ERROR - Invalid UUID \"nocard\"\n");
    EXPECT_TRUE(sent_modes(0).empty());
    EXPECT_TRUE(sent_modes(1).empty());
}

// The operator's time is not the cards': a slow answer leaves the workers
// their whole time-out.
TEST_F(UpdateConfigPref, SlowAnswerKeepsTheWorkersTime) {
    // The shell passes the binary as $0 and the UUID as $1. The answer arrives after two seconds
    // against a time-out of 1, and the run still succeeds.
    auto r = testsupport::run({"/bin/sh", "-c", "(sleep 2; echo y) | \"$0\" update card config-preference --workload -c $1",
                               testsupport::built("tarvok"), uuid(0)},
                              {"TARVOK_CMD_TIMEOUT=1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, k_warning + k_prompt + "\n" + prefix(0) + "Successful\n\n");
}

TEST_F(UpdateConfigPref, UnreadCardFailsTheCommand) {
    // Only card 0's first DEVICE_INFO_GET fails, so selection drops card 0 and the update goes on
    // for card 1.
    emu::ctl(emu::fault(0, k_device_info_get_msg, "errno 5 times=1"));
    auto r = tarvok({"update", "card", "config-preference", "--workload", "--yes"});
    EXPECT_EQ(r.status, 255);
    // The command fails with status 255 even though card 1, the only card updated, reports
    // success.
    EXPECT_EQ(r.out, "\n" + prefix(1) + "Successful\n\n");
    EXPECT_EQ(sent_modes(1), std::vector<std::string>{"01"});
}

// --- update card cmb ---

using UpdateCmb = CardCmd;

TEST_F(UpdateCmb, SwitchesTheCmb) {
    // The card can be chosen by UUID or, in the second run, by BDF. Either way the emulator's cmb
    // field follows the flag.
    auto r = tarvok({"update", "card", "cmb", "--enable", "-c", uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n" + prefix(0) + "Successful\n\n");
    EXPECT_EQ(emu::ctl("get 0 cmb"), "1\n");

    r = tarvok({"update", "card", "cmb", "--disable", "-b", cards[0].bdf});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(emu::ctl("get 0 cmb"), "0\n");
    // Both runs sent card 0 one update each, enable as "01" and then disable as "00".
    EXPECT_EQ(sent(0, JVX_EP_LIF, CMB_UPDATE_OPCODE), (std::vector<std::string>{"01", "00"}));
}

TEST_F(UpdateCmb, FlagsAndFailures) {
    // The conflict message has a space before its newline. Nothing is printed to stdout.
    auto r = tarvok({"update", "card", "cmb", "--enable", "--disable", "-c", uuid(0)});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "ERROR - Cannot specify both \"--enable\" and \"--disable\" \n");
    EXPECT_EQ(r.out, "");
    // With no flag at all, the error goes to stderr and the help text goes to stdout.
    r = tarvok({"update", "card", "cmb"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "ERROR - \"--enable\" or \"--disable\" flag is mandatory\n");
    EXPECT_NE(r.out.find("Enable Controller Memory Buffer (CMB) on the NIC"), std::string::npos) << r.out;
    // An empty emulator log shows that neither flag error reached any card.
    EXPECT_EQ(emu::ctl("log"), "");

    // Only card 1's CMB update is answered with status 3. Card 0 still succeeds.
    emu::ctl(emu::fault(1, k_cmb_update_msg, "status 3"));
    r = tarvok({"update", "card", "cmb", "--enable"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "\n" + prefix(0) + "Successful\n" + prefix(1) + "Unsuccessful\n\n\n");
    // rfind at position 0 checks that stderr begins with card 1's prefix and an error.
    EXPECT_EQ(r.err.rfind(prefix(1) + "ERROR - ", 0), 0u) << r.err;
}

// --- the update card node ---

// The children update card lists (not the hidden ones), and the flags of
// cmb and profile in their order; profile's --quiet is not listed.
TEST_F(CardCmd, UpdateCardChildrenAndFlags) {
    auto r = tarvok({"update", "card", "--help"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Each child name is matched with two spaces in front and one after, so that only the listed
    // entry counts.
    for (const char* child : {"  cmb ", "  flash ", "  profile "}) EXPECT_NE(r.out.find(child), std::string::npos) << child;
    for (const char* hidden : {"config-preference", "config-store", "oper-store"}) {
        EXPECT_EQ(r.out.find(hidden), std::string::npos) << hidden;
    }

    // The texts must appear in this order in each command's help.
    const std::vector<std::pair<std::string, std::vector<std::string>>> flags = {
        {"cmb",
         {"--card, -c <card-uuid1, card-uuid2, ...>", "--bdf, -b <card-bdf1, card-bdf2, ...>",
          "--enable    ", "Enable Controller Memory Buffer (CMB) on the NIC", "--disable    ",
          "Disable Controller Memory Buffer (CMB) on the NIC"}},
        {"profile",
         {"--image, -i <firmware-path>", "Specify full path to the firmware bundle", "--profile, -p <profile-name>",
          "Specify profile name", "--card, -c <card-uuid1, card-uuid2, ...>",
          "Specify NIC UUIDs as comma separated list", "--bdf, -b <card-bdf1, card-bdf2, ...>",
          "Specify NIC PCIe BDFs as comma separated list", "--log-file, -l <log-file>",
          "Specify file to save card profile update logs"}},
    };
    for (const auto& [node, texts] : flags) {
        r = tarvok({"update", "card", node, "--help"});
        EXPECT_EQ(r.status, 0) << r.err;
        // Each search starts at the previous match, which enforces the order. A missing text
        // leaves the position unchanged, so the texts after it are still checked.
        size_t at = 0;
        for (const auto& text : texts) {
            const size_t next = r.out.find(text, at);
            EXPECT_NE(next, std::string::npos) << node << ": " << text << "\n" << r.out;
            if (next != std::string::npos) at = next;
        }
        // Neither help text may mention a quiet flag.
        EXPECT_EQ(r.out.find("quiet"), std::string::npos) << r.out;
    }
}

}  // namespace
