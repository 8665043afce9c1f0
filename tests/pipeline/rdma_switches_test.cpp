// The RDMA engine's switches against the emulator: the workaround(s) and the
// data-copy skip (what each combination of flags sends, the read before a
// one-direction write, the refusals), their view, and the ACK time-out mode
// set and shown; tx-ack-coalesce, which no card offers.
#include <cstring>

#include "cardmsg/jvx_pipeline_msg.h"
#include "tests/card/card_test_util.h"

namespace {

using cardtest::CardCmd;
using strings = std::vector<std::string>;

const strings k_debug = {"debug", "update", "pipeline", "internal", "rdma"};
const strings k_show = {"show", "pipeline", "internal", "rdma"};

strings with(strings words, const strings& more) {
    words.insert(words.end(), more.begin(), more.end());
    return words;
}

class RdmaSwitches : public CardCmd {
protected:
    template <class Msg>
    strings sent_of(int card, const Msg& msg) {
        return sent(card, msg.endpoint, msg.opcode);
    }
    std::string ok(int card) { return "\n" + prefix(card) + "Successful\n\n"; }
};

// The two 8-byte replies laid out byte by byte at their table's offsets
// and read back through the records the host and the emulator share.
TEST(RdmaSwitchReplies, GoldenBytes) {
    const uint8_t skip[8] = {11, 0, 0, 0, 2, 1, 0xee, 0xee};
    rdma_data_copy_skip_get_rsp_s s;
    static_assert(sizeof(s) == sizeof(skip));
    memcpy(&s, skip, sizeof(s));
    EXPECT_EQ(s.status, 11u);
    EXPECT_EQ(s.skip.tx, 2);
    EXPECT_EQ(s.skip.rx, 1);

    const uint8_t mode[8] = {0, 0, 0, 0, 2, 0xee, 0xee, 0xee};
    ack_timeout_mode_get_rsp_s m;
    static_assert(sizeof(m) == sizeof(mode));
    memcpy(&m, mode, sizeof(m));
    EXPECT_EQ(m.status, 0u);
    EXPECT_EQ(m.mode, ACK_TIMEOUT_MODE_ADAPTIVE);
    EXPECT_EQ(k_rdma_workaround_update_msg.endpoint, 23u);
    EXPECT_EQ(k_rdma_workaround_update_msg.opcode, 0x10000u);
}

// Which messages each combination sends, and the bytes the card ends with.
TEST_F(RdmaSwitches, WhatEachCombinationSends) {
    struct case_s {
        strings flags;
        std::string start;      // the card's tx,rx before
        strings workaround;     // the RDMA_WORKAROUND_UPDATE payloads
        strings reads;          // RDMA_DATA_COPY_SKIP_GET payloads
        strings writes;         // RDMA_DATA_COPY_SKIP_UPDATE payloads
    };
    const case_s cases[] = {
        // One direction: the other is read and written back as it was.
        {{"--skip-data-copy-rx", "enable"}, "1,0", {}, {"00"}, {"0101"}},
        {{"--skip-data-copy-tx", "disable"}, "1,1", {}, {"00"}, {"0001"}},
        // Both named: no read.
        {{"--skip-data-copy-tx", "disable", "--skip-data-copy-rx", "enable"}, "1,0", {}, {}, {"0001"}},
        // The both-ways flag wins over the single ones, which are still checked.
        {{"--skip-data-copy", "enable", "--skip-data-copy-tx", "disable"}, "0,0", {}, {}, {"0101"}},
        {{"--workaround", "disable"}, "1,0", {"00"}, {}, {}},
        {{"-w", "enable", "-s", "disable"}, "1,1", {"01"}, {}, {"0000"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.flags));
        emu::ctl("log clear");
        set(0, "rdma_skip_data_copy", c.start);
        auto r = tarvok(with(k_debug, with(c.flags, {"-c", uuid(0)})));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, ok(0));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(sent_of(0, k_rdma_workaround_update_msg), c.workaround);
        EXPECT_EQ(sent_of(0, k_rdma_data_copy_skip_get_msg), c.reads);
        EXPECT_EQ(sent_of(0, k_rdma_data_copy_skip_update_msg), c.writes);
        EXPECT_TRUE(sent_of(1, k_rdma_data_copy_skip_update_msg).empty());
    }
}

// The workaround refused: the card fails with its text, and its data-copy
// skip is left alone; the other card is done.
TEST_F(RdmaSwitches, WorkaroundRefusedLeavesSkipAlone) {
    emu::ctl(emu::fault(0, k_rdma_workaround_update_msg, "status 5"));
    auto r = tarvok(with(k_debug, {"--workaround", "enable", "--skip-data-copy", "disable"}));
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "\n" + prefix(0) + "Unsuccessful\n" + prefix(1) + "Successful\n\n\n");
    EXPECT_EQ(r.err, prefix(0) + "ERROR - Failed to update RDMA workaround(s), status : 5\n");
    EXPECT_TRUE(sent_of(0, k_rdma_data_copy_skip_update_msg).empty());
    EXPECT_EQ(sent_of(1, k_rdma_data_copy_skip_update_msg), strings{"0000"});

    // A failed read before a one-direction write writes nothing.
    emu::ctl("fault clear");
    emu::ctl(emu::fault(0, k_rdma_data_copy_skip_get_msg, "status 2"));
    r = tarvok(with(k_debug, {"--skip-data-copy-tx", "enable", "-c", uuid(0)}));
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, prefix(0) + "ERROR - Failed to get RDMA data copy skip, status : 2\n");
    EXPECT_TRUE(sent_of(0, k_rdma_data_copy_skip_update_msg).empty());
}

// Every value is "enable" or "disable" exactly; the checks come after the
// selection and before any card is sent anything.
TEST_F(RdmaSwitches, RefusedValues) {
    struct case_s {
        strings flags;
        std::string err;
    };
    const case_s cases[] = {
        {{"--workaround", "Enable"}, "ERROR - Invalid option for \"--workaround\", refer to help string\n"},
        {{}, "ERROR - One of \"--workaround\", \"--skip-data-copy\", \"--skip-data-copy-tx\", or "
             "\"--skip-data-copy-rx\" is mandatory\n"},
        {{"--skip-data-copy", "on"}, "ERROR - Invalid option for \"--skip-data-copy\", refer to help string\n"},
        {{"--skip-data-copy", "enable", "--skip-data-copy-tx", "off"},
         "ERROR - Invalid option for \"--skip-data-copy-tx\", refer to help string\n"},
        {{"--skip-data-copy-rx", "yes"}, "ERROR - Invalid option for \"--skip-data-copy-rx\", refer to help string\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.flags));
        auto r = tarvok(with(k_debug, c.flags));
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_TRUE(sent_of(0, k_rdma_workaround_update_msg).empty());
    EXPECT_TRUE(sent_of(0, k_rdma_data_copy_skip_update_msg).empty());
}

// Any non-zero byte shows as enabled; JSON has both under "rdma".
TEST_F(RdmaSwitches, SkipShown) {
    set(0, "rdma_skip_data_copy", "2,0");
    auto r = tarvok(with(k_show, {"-s", "-c", uuid(0)}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\nNIC : " + uuid(0) + " (" + cards[0].bdf +
                         ")\nSkip data copy tx : enabled\nSkip data copy rx : disabled\n");
    r = tarvok(with(k_show, {"-s", "-j", "-c", uuid(0)}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"rdma\": {\n                \"skip_data_copy_tx\": \"enabled\",\n"
                         "                \"skip_data_copy_rx\": \"disabled\"\n"),
              std::string::npos)
        << r.out;

    // Every card failed: the texts alone, no document.
    emu::ctl(emu::fault(-1, k_rdma_data_copy_skip_get_msg, "status 5"));
    r = tarvok(with(k_show, {"-s", "-j"}));
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, prefix(0) + "ERROR - Failed to get RDMA data copy skip, status : 5\n" + prefix(1) +
                         "ERROR - Failed to get RDMA data copy skip, status : 5\n");
}

// Without -s the view has nothing to show: the message and its help, JSON
// or not.
TEST_F(RdmaSwitches, ShowWithoutSkipFlag) {
    auto r = tarvok(with(k_show, {"-j"}));
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "ERROR - No valid CLI options provided\n");
    EXPECT_EQ(r.out.rfind("Help - internal RDMA commands\n", 0), 0u) << r.out;
    EXPECT_TRUE(sent_of(0, k_rdma_data_copy_skip_get_msg).empty());
}

TEST_F(RdmaSwitches, AckTimeoutModeSetAndShown) {
    auto r = tarvok(with(k_debug, {"ack-timeout-mode", "--mode", "adaptive", "--card", uuid(0)}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, ok(0));
    EXPECT_EQ(sent_of(0, k_ack_timeout_mode_update_msg), strings{"02"});
    EXPECT_TRUE(sent_of(1, k_ack_timeout_mode_update_msg).empty());

    // Modes the host does not know are shown as such; --json changes nothing.
    set(1, "ack_timeout_mode", "3");
    for (const strings& flags : {strings{}, strings{"-j"}}) {
        r = tarvok(with(k_show, with({"ack-timeout-mode"}, flags)));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "\nNIC : " + uuid(0) + " (" + cards[0].bdf + ")\nACK timeout mode : adaptive\n" +
                             "\nNIC : " + uuid(1) + " (" + cards[1].bdf + ")\nACK timeout mode : unknown\n\n");
    }

    // A failing card on stderr, the other's block, the result a failure.
    emu::ctl(emu::fault(0, k_ack_timeout_mode_get_msg, "status 5"));
    r = tarvok(with(k_show, {"ack-timeout-mode"}));
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, prefix(0) + "ERROR - Failed to get ACK timeout mode, status : 5\n");
    EXPECT_EQ(r.out, "\nNIC : " + uuid(1) + " (" + cards[1].bdf + ")\nACK timeout mode : unknown\n\n");
}

// Refused before any card is looked at; tx-ack-coalesce always.
TEST_F(RdmaSwitches, AckRefusals) {
    struct case_s {
        strings words;
        std::string err;
    };
    const case_s cases[] = {
        {{"ack-timeout-mode", "--mode", "Fixed"}, "ERROR - Invalid mode \"Fixed\", use fixed|adaptive\n"},
        {{"ack-timeout-mode"}, "ERROR - Specify --mode (fixed|adaptive)\n"},
        {{"ack-timeout-mode", "--mode", ""}, "ERROR - Specify --mode (fixed|adaptive)\n"},
        {{"ack-timeout-mode", "-m", "fixed", "-c", "nosuchcard", "-b", "0000:00:00.0"}, ""},
        {{"tx-ack-coalesce", "--pkt-count", "4"}, "ERROR - Not supported\n"},
        {{"tx-ack-coalesce", "-c", "nosuchcard"}, "ERROR - Not supported\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.words));
        auto r = tarvok(with(k_debug, c.words));
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, "");
        if (!c.err.empty()) {
            EXPECT_EQ(r.err, c.err);
        }
    }
    EXPECT_TRUE(sent_of(0, k_ack_timeout_mode_update_msg).empty());
}

}  // namespace
