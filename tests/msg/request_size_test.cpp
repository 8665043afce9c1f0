// The emulated firmware refuses a request shorter than the catalogue declares
// for its message, with a card errno the exchange reports like any other.
#include <gtest/gtest.h>

#include <string>

#include "cardmsg/jvx_pipeline_msg.h"
#include "nic_ipc/card_channel.h"
#include "tests/support/emu_ctl.h"

namespace {

TEST(RequestSize, ShortRequestIsACardError) {
    emu::reset();
    const auto cards = emu::cards();
    ASSERT_FALSE(cards.empty());
    card_channel_s ch;
    ASSERT_EQ(card_channel_open(&ch, cards[0].bdf.c_str()), 0);

    // Each case pairs a request length with the card errno the exchange must report: 0 means
    // success, and 22 is what the card returns for a request shorter than its declared record.
    struct {
        const char* name;
        size_t req_len;
        uint32_t card_err;
    } cases[] = {
        {"no request byte", 0, 22},
        {"the declared byte", sizeof(multiplane_bmp_get_req_s), 0},
        {"a longer request", sizeof(multiplane_bmp_get_req_s) + 3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Zeroed, so whichever length is sent, the bytes the card sees are defined.
        uint8_t req[8] = {};
        multiplane_bmp_get_rsp_s rsp{};
        const card_msg_result_s r =
            card_msg_exchange(&ch, k_multiplane_bmp_get_msg, req, c.req_len, &rsp, sizeof(rsp));
        EXPECT_EQ(r.card_err, c.card_err);
        // A non-zero card errno must come back as a card error, not a send fault; zero must come
        // back as success.
        EXPECT_EQ(r.fault, c.card_err ? CARD_MSG_CARD_ERR : CARD_MSG_OK);
        if (c.card_err) {
            // The text names the card by the uuid and bdf passed in ("u", "b") and ends with the
            // card errno.
            EXPECT_EQ(card_msg_text(k_multiplane_bmp_get_msg, r, "u", "b"),
                      "NIC u (b) : ERROR - Failed to show Multiplane Bmp, err : 22\n");
        }
    }
}

}  // namespace
