// A card that does not answer in time, in both forms of the table views'
// wait: the fixed 10 seconds, whatever TARVOK_CMD_TIMEOUT says, and one
// deadline that follows it.
#include <chrono>
#include <string>

#include "cardmsg/jvx_pipeline_msg.h"
#include "tests/pipeline/pipeline_test_util.h"

namespace {

using namespace pipelinetest;
using cardtest::dashes;

double seconds_of(const std::function<void()>& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The second card answers after 10.5 s: it is reported timed out on stdout
// first, then the legend and the first card's table; the late answer harms
// nothing on its way in.
TEST_F(TableCmd, FixedWaitIgnoresTheCommandTimeout) {
    set(0, "checksum", "0:0x41:0:21,1:0x18:1:30,2:0x10:0:0");
    emu::ctl(emu::fault(1, k_checksum_table_get_msg, "delay 10500"));
    testsupport::run_result r;
    const double secs = seconds_of([&] {
        r = tarvok({"show", "pipeline", "internal", "table", "checksum"}, {"TARVOK_CMD_TIMEOUT=3"});
    });
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, timed_out(1) + k_checksum_legend + heading(0) + checksum_head() +
                         checksum_row(0, "L1IPv4+L4UDP", "None") + checksum_row(1, "L2IPv4", "Unknown") +
                         dashes(50) + "\n");
    EXPECT_GE(secs, 9.5);
    EXPECT_LT(secs, 40);
}

// The deadline form: one deadline of TARVOK_CMD_TIMEOUT seconds for all
// cards, the silent card's text on stderr.
TEST_F(TableCmd, DeadlineFormFollowsTheCommandTimeout) {
    emu::ctl(emu::fault(1, k_decode_roce_opcode_table_get_msg, "noreply"));
    set(0, "decode_roce_opcode", "1");
    testsupport::run_result r;
    const double secs = seconds_of([&] { r = testsupport::run({testsupport::built("table_probe")}, {"TARVOK_CMD_TIMEOUT=3"}); });
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, prefix(1) + "ERROR - Connection timed out\n");
    EXPECT_EQ(r.out, "\n\nLegend\n\n" + heading(0) + decode_head() + decode_row(0, "RC", 0, "RQ", 12, "ED", "N", 0) +
                         dashes(98) + "\n");
    EXPECT_GE(secs, 2.5);
    EXPECT_LT(secs, 9.5);
}

}  // namespace
