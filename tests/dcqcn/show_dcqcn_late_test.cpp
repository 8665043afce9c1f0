// show dcqcn with a card that never answers: it is reported late by the
// command's deadline, with its header, while the other card is shown.
#include <cerrno>
#include <cstring>

#include "cardmsg/jvx_card_svc_msg.h"
#include "tests/card/card_test_util.h"

namespace {

using cardtest::CardCmd;

class ShowDcqcnLate : public CardCmd {};

TEST_F(ShowDcqcnLate, SilentCardReportedByTheDeadline) {
    set(1, "config_preference", "2");
    emu::ctl({"fault", "add", "0", std::to_string(k_card_config_preference_get_msg.endpoint),
              std::to_string(k_card_config_preference_get_msg.opcode), "noreply"});
    auto r = tarvok({"show", "dcqcn", "-c", uuid(0) + "," + uuid(1)}, {"TARVOK_CMD_TIMEOUT=1"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, prefix(0) + "ERROR - " + strerror(ETIMEDOUT) + "\n");
    const std::string head0 = "NIC : " + uuid(0) + " (" + cards[0].bdf + ")\n" + std::string(90, '-') + "\n\n";
    const std::string head1 = "NIC : " + uuid(1) + " (" + cards[1].bdf + ")\n" + std::string(90, '-') + "\n\n";
    EXPECT_EQ(r.out.find("\n\n" + head0 + head1), 0u) << r.out;
    EXPECT_NE(r.out.find("  DCQCN profile id"), std::string::npos) << r.out;
}

}  // namespace
