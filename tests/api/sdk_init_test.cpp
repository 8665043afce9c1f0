// Direct register access through a card handle, against two emulated cards.
#include <unistd.h>

#include <gtest/gtest.h>

#include "api/jvx_util.h"
#include "sdk/lib/pal/card_sdk.h"
#include "tests/api/api_test_util.h"
#include "tests/support/emu_ctl.h"

namespace {

// Card 0 and card 1 get different values at this register in SetUp, so one read through the PAL
// shows which card's registers the last init mapped.
constexpr uint64_t PB_REG = 0x41e42480;  // high in the register window

class CardSdkInit : public ::testing::Test {
  protected:
    // Resets the emulator, requires exactly two cards, then writes 0x1234 at PB_REG on card 0 and
    // 0x5678 on card 1.
    void SetUp() override {
        emu::reset();
        cards = emu::cards();
        ASSERT_EQ(cards.size(), 2u);
        emu::ctl("reg 0 write " + std::to_string(PB_REG) + " 0x1234");
        emu::ctl("reg 1 write " + std::to_string(PB_REG) + " 0x5678");
    }
    // The UUID the API reports for a card is derived from its serial, so tests compare against
    // this rather than a fixed text.
    std::string uuid(int i) const { return apitest::card_uuid(cards[i].serial); }

    std::vector<emu::card_info> cards;
};

// Each case gives only some of the handle's fields; init must still fill in both uuid and bdf and
// map the named card. The card differs between most neighbouring cases, so a mapping left over
// from the case before would read as the other card's value.
TEST_F(CardSdkInit, MapsTheHandlesCardWhateverHalfOfTheHandleIsGiven) {
    struct {
        const char* what;
        int card;
        bool with_uuid, with_bdf, with_rsc;
        uint32_t want;
    } cases[] = {
        {"UUID only", 1, true, false, false, 0x5678},
        {"BDF only", 0, false, true, false, 0x1234},
        {"both", 1, true, true, false, 0x5678},
        {"both, with the resource function already looked up", 1, true, true, true, 0x5678},
        {"BDF only, with the resource function already looked up", 0, false, true, true, 0x1234},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Fields left out are passed as empty strings; the third field is the resource function's
        // BDF.
        jvx_card_handle_s h{c.with_uuid ? uuid(c.card) : "", c.with_bdf ? cards[c.card].bdf : "",
                            c.with_rsc ? cards[c.card].rsc : ""};
        std::string err;
        ASSERT_EQ(jvx_card_sdk_init(&h, err), JVX_STATUS_OK) << err;
        EXPECT_EQ(err, "");
        EXPECT_EQ(h.uuid, uuid(c.card));
        EXPECT_EQ(h.bdf, cards[c.card].bdf);
        // The read goes to whichever card the latest init mapped.
        EXPECT_EQ(pal_reg_rd32(PB_REG), c.want);
    }
}

TEST_F(CardSdkInit, FailuresCarryTheCardPrefix) {
    // With no BDF the error's parentheses stay empty, as the expected text shows.
    jvx_card_handle_s bad{"not-a-uuid", ""};
    // The expected text below is the message alone, so a failing init replaces what err held
    // instead of appending to it.
    std::string err = "earlier text";
    EXPECT_EQ(jvx_card_sdk_init(&bad, err), JVX_STATUS_INVALID_INPUT);
    EXPECT_EQ(err, "NIC not-a-uuid () : ERROR - Invalid card handle\n");

    // A resource function whose register BAR cannot be mapped.
    ASSERT_EQ(unlink(("/sys/bus/pci/devices/" + cards[0].rsc + "/resource0").c_str()), 0);
    // Only the UUID is given, yet the message carries the card's BDF, so the BDF is resolved
    // before the mapping of the resource function fails.
    jvx_card_handle_s h{uuid(0), ""};
    err.clear();
    EXPECT_EQ(jvx_card_sdk_init(&h, err), JVX_STATUS_GENERIC_ERR);
    EXPECT_EQ(err, "NIC " + uuid(0) + " (" + cards[0].bdf + ") : ERROR - Failed to initialize PAL with resource device " +
                       cards[0].rsc + "\n");

    // A resource function handed in that is no BDF never reaches a path.
    jvx_card_handle_s odd{uuid(1), cards[1].bdf, cards[1].rsc + "/../../" + cards[1].rsc};
    err.clear();
    // The malformed resource value is echoed back unchanged in the error.
    EXPECT_EQ(jvx_card_sdk_init(&odd, err), JVX_STATUS_GENERIC_ERR);
    EXPECT_EQ(err, "NIC " + uuid(1) + " (" + cards[1].bdf + ") : ERROR - Failed to initialize PAL with resource device " +
                       odd.rsc_bdf + "\n");
}

}  // namespace
