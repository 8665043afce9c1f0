// Card records and identity texts: UUID texts, filling a record from a card
// BDF over the emulator, and finding a card by its MAC address.
#include <fstream>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/runtime/card_info.h"
#include "cardmsg/jvx_device_msg.h"
#include "nic_ipc/card_channel.h"
#include "tests/select/select_test_util.h"
#include "tests/support/emu_ctl.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// uuid_to_str hands back a pointer into one of its own buffers, not a new string, so text keeps
// pointing at the first buffer; the three calls on other take the next buffers, and each must
// return a pointer different from text.
TEST(CardIdentityText, UuidTexts) {
    // The sixteen bytes fill the groups 8-4-4-4-12 hex digits in order, lower case: 0a1b2c3d,
    // 0000, 4242, aaaa, then 000000000001.
    const uint8_t first[16] = {0x0a, 0x1b, 0x2c, 0x3d, 0, 0, 0x42, 0x42, 0xaa, 0xaa, 0, 0, 0, 0, 0, 0x01};
    const char* text = uuid_to_str(first);
    EXPECT_STREQ(text, "0a1b2c3d-0000-4242-aaaa-000000000001");
    uint8_t other[16] = {};
    for (int i = 0; i < 3; i++) EXPECT_NE(uuid_to_str(other), text);
    // The fifth call writes into the buffer text still points at, so text now reads as other's
    // bytes, ending in ff.
    other[15] = 0xff;
    // Four buffers per thread: the fifth call reuses the first one.
    EXPECT_EQ(uuid_to_str(other), text);
    EXPECT_STREQ(text, "00000000-0000-0000-0000-0000000000ff");

    // port_uuid_to_str puts the six MAC bytes in the first twelve digits (00112233-4455), then
    // 4242-4242, then 0x11010001 zero-padded to twelve digits as 000011010001.
    const uint8_t mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    std::string port;
    port_uuid_to_str(mac, 0x11010001, &port);
    EXPECT_EQ(port, "00112233-4455-4242-4242-000011010001");
}

// Each text is checked twice: without reporting it must print nothing; with reporting, only a
// rejected text prints the quoted ERROR line. Upper case is accepted; a missing dash, a short last
// group, a trailing space, a non-hex digit and an empty text are not.
TEST(CardIdentityText, UuidCheck) {
    struct {
        std::string text;
        bool ok;
    } cases[] = {
        {"0A1B2C3D-0000-4242-AAAA-000000000001", true},
        {"0a1b2c3d-0000-4242-aaaa-000000000001", true},
        {"0a1b2c3d00004242aaaa000000000001", false},
        {"0a1b2c3d-0000-4242-aaaa-00000000001", false},
        {"0a1b2c3d-0000-4242-aaaa-000000000001 ", false},
        {"0g1b2c3d-0000-4242-aaaa-000000000001", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CaptureStderr();
        EXPECT_EQ(card_uuid_validate(c.text, false), c.ok);
        EXPECT_EQ(GetCapturedStderr(), "");
        CaptureStderr();
        EXPECT_EQ(card_uuid_validate(c.text, true), c.ok);
        EXPECT_EQ(GetCapturedStderr(), c.ok ? "" : "ERROR - Invalid UUID \"" + c.text + "\"\n");
    }
}

// g_ignore_ipc_err is a global that card_info_get reads, so it is cleared before and after each
// test and no case's setting reaches the next test.
class CardInfo : public ::testing::Test {
  protected:
    void SetUp() override {
        emu::reset();
        cards = emu::cards();
        ASSERT_EQ(cards.size(), 3u);
        g_ignore_ipc_err = false;
    }
    void TearDown() override { g_ignore_ipc_err = false; }

    // Whether any card's firmware was asked anything since the last reset.
    bool any_request() {
        // A non-empty emulator log for a card means some request reached its firmware.
        for (size_t i = 0; i < cards.size(); i++) {
            if (!emu::ctl("log " + std::to_string(i)).empty()) return true;
        }
        return false;
    }

    std::vector<emu::card_info> cards;
};

TEST_F(CardInfo, FillsRecordFromBdf) {
    // The generation id is set on card 1 alone, so the record must hold this value and not another
    // card's.
    emu::ctl("set 1 generation_id 0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0");
    card_s card;
    CaptureStderr();
    ASSERT_EQ(card_info_get(cards[1].bdf.c_str(), &card), 0);
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_EQ(card.uuid, seltest::card_uuid(cards[1].serial));
    EXPECT_EQ(card.serial_num, cards[1].serial);
    EXPECT_EQ(card.bdf, cards[1].bdf);
    EXPECT_EQ(card.rsc_bdf, cards[1].rsc);
    EXPECT_EQ(card.grell_bdf, cards[1].grell);
    EXPECT_EQ(card.core_bdf, cards[1].core);
    EXPECT_EQ(card.eth_bdf, cards[1].eth);
    EXPECT_EQ(card.aux_bdf, cards[1].aux);
    EXPECT_EQ(card.generation_id, "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0");
}

// The expected answer is 388 bytes: one byte short fails whether or not errors are ignored, while
// the long answer returns 0 with no text. An errno answer fails only when errors are not ignored.
TEST_F(CardInfo, DeviceInfoFailures) {
    const std::string bdf = cards[0].bdf;
    const std::string size_head = "ERROR - DEVICE_INFO IPC response size ";
    const std::string size_tail = " from NIC " + bdf + " doesn't match expected size 388\n";
    struct {
        std::string fault;
        bool ignore;
        int32_t rc;
        std::string err;  // whole text, or its head when it ends in "..."
    } cases[] = {
        {"size 387", false, -1, size_head + "387" + size_tail},
        {"size 387", true, -1, size_head + "387" + size_tail},
        {"long 12", false, 0, ""},
        {"errno 5", false, -1, "ERROR - Failed to get NIC " + bdf + " generation id, err 5\n"},
        {"errno 5", true, 0, ""},
        {"fail", false, -1, "ERROR - Failed to send DEVICE_INFO_GET IPC to " + bdf + ", err ..."},
        // A failed exchange stays a failure when errors are ignored.
        {"fail", true, -1, size_head + "-1" + size_tail},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault + (c.ignore ? " ignored" : ""));
        // Faults are cleared first so each case runs with only its own fault on card 0.
        emu::ctl("fault clear");
        emu::ctl(emu::fault(0, k_device_info_get_msg, "") + c.fault);
        g_ignore_ipc_err = c.ignore;
        card_s card;
        CaptureStderr();
        EXPECT_EQ(card_info_get(bdf.c_str(), &card), c.rc);
        std::string err = GetCapturedStderr();
        // Only the head is compared where the text after "err " is not fixed.
        if (c.err.ends_with("...")) {
            EXPECT_EQ(err.rfind(c.err.substr(0, c.err.size() - 3), 0), 0u) << err;
        } else {
            EXPECT_EQ(err, c.err);
        }
    }
}

// A card whose serial number cannot be read (no VPD) is named once, by its
// BDF, with the API's own "ERROR - " text.
TEST_F(CardInfo, UnreadableSerialIsReportedOnce) {
    const std::string bdf = cards[0].bdf;
    // Emptying the vpd files of the grell and core functions leaves no serial number to read.
    for (const std::string& fn : {cards[0].grell, cards[0].core}) {
        std::ofstream("/sys/bus/pci/devices/" + fn + "/vpd", std::ios::trunc);
    }
    card_s card;
    CaptureStderr();
    EXPECT_EQ(card_info_get(bdf.c_str(), &card), -1);
    EXPECT_EQ(GetCapturedStderr(), "NIC (" + bdf + ") : ERROR - Invalid card handle\n");
}

TEST_F(CardInfo, OnlyWellFormedBdfsReachACard) {
    // An empty BDF, a dash for the dot, a path that climbs directories and one with shell text are
    // all refused by both calls, and any_request below shows none reached a card.
    for (const char* bdf : {"", "0000:08:00-0", "../../../etc/passwd", "0000:08:00.0 ; true"}) {
        SCOPED_TRACE(bdf);
        card_s card;
        CaptureStderr();
        EXPECT_EQ(card_info_get(bdf, &card), -1);
        EXPECT_NE(GetCapturedStderr(), "");
        uint8_t mac[6] = {};
        EXPECT_EQ(card_find_by_mac(&card, mac, {bdf}), -1);
    }
    card_s card;
    CaptureStderr();
    // A null BDF must also fail; its text is taken but not checked.
    EXPECT_EQ(card_info_get(nullptr, &card), -1);
    GetCapturedStderr();
    EXPECT_FALSE(any_request());
}

TEST_F(CardInfo, FindByMac) {
    // Only card 1 carries this MAC, so the search over all three cards must stop on it and fill
    // its record.
    emu::ctl("set 1 mac 00:11:22:33:44:55");
    const uint8_t mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    const std::vector<std::string> all{cards[0].bdf, cards[1].bdf, cards[2].bdf};
    card_s card;
    CaptureStderr();
    ASSERT_EQ(card_find_by_mac(&card, mac, all), 0);
    EXPECT_EQ(card.bdf, cards[1].bdf);
    EXPECT_EQ(card.uuid, seltest::card_uuid(cards[1].serial));

    const uint8_t nobody[6] = {0x02, 0, 0, 0, 0, 0x01};
    // A MAC no card has, and an empty list of BDFs, both give -1.
    EXPECT_EQ(card_find_by_mac(&card, nobody, all), -1);
    EXPECT_EQ(card_find_by_mac(&card, mac, {}), -1);
    EXPECT_EQ(GetCapturedStderr(), "");

    // Card 1 answers with an error but still sends its MAC; card 2's exchange
    // fails. Card 2 must not be taken for card 1 on what card 1 sent.
    emu::ctl(emu::fault(1, k_device_info_get_msg, "errno 5"));
    emu::ctl(emu::fault(2, k_device_info_get_msg, "fail"));
    CaptureStderr();
    EXPECT_EQ(card_find_by_mac(&card, mac, {cards[1].bdf, cards[2].bdf}), -1);
    // Even with one card answering an error and one exchange failing, the lookup prints nothing.
    EXPECT_EQ(GetCapturedStderr(), "");
}

}  // namespace
