// update dcqcn with a card that never answers: by the command's deadline it
// is reported failed with its table head and no rows, while the other card's
// update is shown.
#include <cerrno>
#include <cstring>

#include "cardmsg/jvx_card_svc_msg.h"
#include "tests/card/card_test_util.h"

namespace {

using cardtest::CardCmd;

class UpdateDcqcnLate : public CardCmd {};

TEST_F(UpdateDcqcnLate, SilentCardReportedByTheDeadline) {
    set(1, "config_preference", "2");
    emu::ctl({"fault", "add", "0", std::to_string(k_card_config_preference_get_msg.endpoint),
              std::to_string(k_card_config_preference_get_msg.opcode), "noreply"});
    auto r = tarvok({"update", "dcqcn", "-c", uuid(0) + "," + uuid(1), "-i", "1", "--ai-rate", "3"},
                    {"TARVOK_CMD_TIMEOUT=1"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, prefix(0) + "ERROR - " + strerror(ETIMEDOUT) + "\n");
    const std::string rule = std::string(110, '-') + "\n";
    char columns[128];
    snprintf(columns, sizeof(columns), "%-40s%-20s%-15s\n", "Lif", "RoCE Device", "Status");
    auto head = [&](int i) { return "NIC : " + uuid(i) + " (" + cards[i].bdf + ")\n" + rule + columns + rule; };
    EXPECT_EQ(r.out.find("\n" + head(0) + "\n" + head(1)), 0u) << r.out;
    // Card 1 was served: its first RDMA LIF's profile updated.
    ASSERT_NE(r.out.find(head(1)), std::string::npos) << r.out;
    const size_t row = r.out.find(head(1)) + head(1).size();
    EXPECT_EQ(r.out.compare(row + 40, 30, "-                   Successful"), 0) << r.out;
}

}  // namespace
