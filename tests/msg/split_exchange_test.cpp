// An exchange in two halves (requests to several cards in flight at once):
// each reply is taken on its own channel whatever the order, and the second
// half reports what the whole exchange would.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "cardmsg/jvx_device_msg.h"
#include "cardmsg/jvx_pipeline_msg.h"
#include "nic_ipc/card_channel.h"
#include "sdk/include/sdk/deadline.h"
#include "tests/support/emu_ctl.h"

namespace {

class SplitExchange : public ::testing::Test {
  protected:
    void SetUp() override {
        emu::reset();
        cards = emu::cards();
        ASSERT_FALSE(cards.empty());
    }
    std::vector<emu::card_info> cards;
};

TEST_F(SplitExchange, RepliesTakenInAnyOrderAnswerTheirOwnRequests) {
    card_channel_s a, b;
    ASSERT_EQ(card_channel_open(&a, cards[0].bdf.c_str()), 0);
    ASSERT_EQ(card_channel_open(&b, cards[0].bdf.c_str()), 0);
    ASSERT_TRUE(card_channel_splits(&a));
    card_msg_send(&a, k_device_info_get_msg, nullptr, 0);
    // A request one byte short of its record: the card refuses it.
    const uint8_t none[1] = {};
    card_msg_send(&b, k_multiplane_bmp_get_msg, none, 0);

    multiplane_bmp_get_rsp_s bmp{};
    const card_msg_result_s rb = card_msg_recv(&b, k_multiplane_bmp_get_msg, &bmp, sizeof(bmp));
    EXPECT_EQ(rb.fault, CARD_MSG_CARD_ERR);
    EXPECT_EQ(rb.card_err, 22u);
    device_info_get_rsp_s info{};
    const card_msg_result_s ra = card_msg_recv(&a, k_device_info_get_msg, &info, sizeof(info));
    EXPECT_TRUE(ra.ok());
    EXPECT_EQ(ra.len, static_cast<int64_t>(sizeof(info)));
    EXPECT_NE(std::string(reinterpret_cast<const char*>(info.info.serial_num), sizeof(info.info.serial_num))
                  .find(cards[0].serial),
              std::string::npos);
}

TEST_F(SplitExchange, FailuresComeBackFromTheSecondHalf) {
    // A request that cannot go out: the receive reports it, reads nothing.
    card_channel_s closed;
    card_msg_send(&closed, k_device_info_get_msg, nullptr, 0);
    device_info_get_rsp_s info{};
    card_msg_result_s r = card_msg_recv(&closed, k_device_info_get_msg, &info, sizeof(info));
    EXPECT_EQ(r.fault, CARD_MSG_SEND_ERR);
    EXPECT_EQ(r.send_errno, EBADF);
    EXPECT_EQ(r.len, -1);

    // A silent card: the receive ends by the deadline and the channel is
    // closed, so that a late reply cannot answer a later request.
    emu::ctl("fault add 0 19 0x10001 noreply");
    card_channel_s ch;
    ASSERT_EQ(card_channel_open(&ch, cards[0].bdf.c_str()), 0);
    const auto t0 = std::chrono::steady_clock::now();
    {
        sdk::deadline_scope scope(t0 + std::chrono::milliseconds(300));
        card_msg_send(&ch, k_device_info_get_msg, nullptr, 0);
        r = card_msg_recv(&ch, k_device_info_get_msg, &info, sizeof(info));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3));
    EXPECT_EQ(r.fault, CARD_MSG_SEND_ERR);
    EXPECT_EQ(r.send_errno, ETIMEDOUT);
    EXPECT_FALSE(ch.is_open);
}

}  // namespace
