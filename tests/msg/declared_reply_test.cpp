// A reply's length as the catalogue declares it: a message whose reply varies
// in length passes from its shortest declared reply up to whatever the card
// sends (the record keeps what fits), the short-reply text names that
// shortest size, and a bounded exchange refuses a reply longer than the
// record. The commands' exchange words its failures as its options say.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "app/card_ipc.h"
#include "cardmsg/card_channel.h"
#include "cardmsg/card_cmd_msg.h"
#include "tests/support/emu_ctl.h"

namespace {

// Each test starts from a freshly reset emulator and a channel open on the first card it lists;
// the test bodies reset again per case, which is why they reopen the channel after every reset.
class DeclaredReply : public ::testing::Test {
  protected:
    void SetUp() override {
        emu::reset();
        cards = emu::cards();
        // ASSERT here stops the test before it indexes cards[0], so an emulator with no cards
        // fails instead of reading past the end.
        ASSERT_FALSE(cards.empty());
        ASSERT_EQ(card_channel_open(&ch, cards[0].bdf.c_str()), 0);
    }
    std::vector<emu::card_info> cards;
    card_channel_s ch;
};

// A call-supplied wording hook: its text carries only the message's name, so a match shows the
// hook replaced the default wording rather than being added to it.
std::string test_wording(const card_msg_fail_s& f) { return std::string("worded ") + f.msg.name + "\n"; }

TEST_F(DeclaredReply, VaryingReplyPassesFromItsDeclaredShortest) {
    // Ties the catalogue's declared shortest reply to the constant the cases expect, so changing
    // one without the other fails to compile.
    static_assert(k_cpld_register_get_msg.rsp_min == CPLD_REGISTER_RSP_MIN);
    struct case_s {
        const char* name;
        const char* fault;  // on CPLD_REGISTER_GET, "" for none
        card_msg_opts_s opts;
        card_msg_fault_e want;
        int64_t len;
        // len is the reply length the exchange reports: the emulator's forced size when a reply
        // arrives, -1 when the bounded exchange refuses it.
        size_t expected;
    } cases[] = {
        {"one byte short of the declared shortest", "size 7", {}, CARD_MSG_SHORT, 7, CPLD_REGISTER_RSP_MIN},
        {"the declared shortest", "size 8", {}, CARD_MSG_OK, 8, CPLD_REGISTER_RSP_MIN},
        {"longer than the record: its tail dropped", "size 1020", {}, CARD_MSG_OK, 1020, CPLD_REGISTER_RSP_MIN},
        {"a call that reads less", "size 7", {.rsp_min = 4}, CARD_MSG_OK, 7, 4},
        {"bounded: longer than the record fails", "size 1020", {.rsp_bounded = true}, CARD_MSG_SEND_ERR, -1,
         CPLD_REGISTER_RSP_MIN},
    };
    // The reset clears the previous case's fault, and the channel must be reopened after it;
    // without both a case would see the last one's size.
    for (const case_s& c : cases) {
        SCOPED_TRACE(c.name);
        emu::reset();
        emu::ctl(emu::fault(0, k_cpld_register_get_msg, c.fault));
        ASSERT_EQ(card_channel_open(&ch, cards[0].bdf.c_str()), 0);
        cpld_register_get_rsp_s rsp{};
        const card_msg_result_s r = card_msg_exchange(&ch, k_cpld_register_get_msg, cpld_register_get_req_s{0}, &rsp, c.opts);
        EXPECT_EQ(r.fault, c.want);
        EXPECT_EQ(r.len, c.len);
        EXPECT_EQ(r.expected, c.expected);
        // Only the send-error case has an errno to check: a 1020-byte reply against the smaller
        // record is refused as too large for the message.
        if (c.want == CARD_MSG_SEND_ERR) {
            EXPECT_EQ(r.send_errno, EMSGSIZE);
        }
    }
    // A 7-byte reply with default options: the text names the received size and the declared
    // shortest, 8, which is what r.expected holds.
    emu::reset();
    emu::ctl(emu::fault(0, k_cpld_register_get_msg, "size 7"));
    ASSERT_EQ(card_channel_open(&ch, cards[0].bdf.c_str()), 0);
    cpld_register_get_rsp_s rsp{};
    const card_msg_result_s r = card_msg_exchange(&ch, k_cpld_register_get_msg, cpld_register_get_req_s{0}, &rsp);
    EXPECT_EQ(card_msg_text(k_cpld_register_get_msg, r, "u", "b"),
              "NIC u (b) : ERROR - CPLD_REGISTER_GET IPC response size 7 doesn't match expected size 8\n");
}

TEST_F(DeclaredReply, CommandExchangeWordsAsItsOptionsSay) {
    card_s card;
    card.uuid = "u";
    card.bdf = cards[0].bdf;
    // A copy of the multiplane message under a new name and failure phrase; the last block shows
    // its request still goes out unchanged.
    const auto msg = k_multiplane_bmp_get_msg.worded("OTHER_NAME", "do the other thing");
    const std::string prefix = "NIC u (" + cards[0].bdf + ") : ";
    struct case_s {
        const char* name;
        card_msg_opts_s opts;
        std::string text;
    } cases[] = {
        {"the message's words", {}, prefix + "ERROR - Failed to do the other thing, err : 5\n"},
        {"a wording of the call's", {.wording = test_wording}, "worded OTHER_NAME\n"},
    };
    for (const case_s& c : cases) {
        SCOPED_TRACE(c.name);
        emu::reset();
        // The fault makes the card answer with error 5, which the exchange reports as a card error
        // carrying that code in card_err.
        emu::ctl(emu::fault(0, k_multiplane_bmp_get_msg, "errno 5"));
        ASSERT_EQ(card_channel_open(&ch, cards[0].bdf.c_str()), 0);
        multiplane_bmp_get_rsp_s rsp{};
        card_msg_result_s r;
        // The exchange returns the failure text, prefixed with the card's uuid and bdf unless the
        // options supply their own wording, and fills r alongside it.
        EXPECT_EQ(card_ipc_exchange(&ch, card, msg, multiplane_bmp_get_req_s{}, &rsp, c.opts, &r), c.text);
        EXPECT_EQ(r.fault, CARD_MSG_CARD_ERR);
        EXPECT_EQ(r.card_err, 5u);
    }
    // The words change, the records and what goes on the wire do not.
    emu::reset();
    ASSERT_EQ(card_channel_open(&ch, cards[0].bdf.c_str()), 0);
    multiplane_bmp_get_rsp_s rsp{};
    // With no fault the exchange returns an empty string.
    EXPECT_EQ(card_ipc_exchange(&ch, card, msg, multiplane_bmp_get_req_s{}, &rsp), "");
    // The renamed message's request is logged as one zero byte under the original endpoint and
    // opcode.
    EXPECT_EQ(emu::ctl("log 0"), "card=0 grell ep=24 op=0x10013 scope=0 tag=0 len=1 data=00\n");
}

}  // namespace
