// The titled error lists of the RDMA views: failed cards under a header on
// stdout with their texts indented on stderr, then the failed LIFs of the
// cards that ran, whose card's result becomes the command's.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/runtime/card_run.h"

namespace {

struct lif_s {
    int32_t status = 0;
    std::string error;
};
struct ctxt_s {
    int32_t status = 0;
    std::string error;
    int32_t result = 0;
    std::vector<lif_s> lifs;
};

std::vector<std::shared_ptr<ctxt_s>> ctxts(std::vector<ctxt_s> v) {
    std::vector<std::shared_ptr<ctxt_s>> out;
    for (auto& c : v) out.push_back(std::make_shared<ctxt_s>(std::move(c)));
    return out;
}

TEST(RdmaErrorLists, CardsThenLifs) {
    const auto cs = ctxts({
        {0, "", -1, {{0, ""}, {-1, "Lif B failed\n"}, {-1, "Lif C failed\n"}}},
        {-1, "NIC X : timed out\n", 0, {}},
        {0, "", 0, {{-1, "not a failure of the card\n"}}},  // its routine said all went well
        {-7, "", 0, {}},                                      // failed with nothing to say
        {-1, "NIC Y : no lifs\n", -3, {{-1, "never listed\n"}}},
        {0, "", -2, {{-1, "Lif D failed\n"}}},
    });
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const card_report_s cards = card_error_pass(
        cs, {.blank_first = true, .blank_after_errors = true, .header = "Card errors :\n", .text_prefix = "  "});
    int result = card_result_last_failed(cs);
    const card_report_s lifs = card_lif_error_pass(
        cs, {.blank_after_errors = true, .header = "Lif errors :\n", .header_on_stderr = true, .text_prefix = "  "},
        [](const ctxt_s& c) { return c.result; }, [](const ctxt_s& c) -> const auto& { return c.lifs; }, &result);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(cards.failed, 3u);
    EXPECT_EQ(cards.written, 2u);
    EXPECT_EQ(lifs.written, 3u);
    EXPECT_EQ(result, -2);  // the last card that ran and failed on a LIF
    EXPECT_EQ(out, "\nCard errors :\n\n\n");
    EXPECT_EQ(err,
              "  NIC X : timed out\n  NIC Y : no lifs\n"
              "Lif errors :\n  Lif B failed\n  Lif C failed\n  Lif D failed\n");
}

TEST(RdmaErrorLists, NothingFailedWritesNoHeader) {
    const auto cs = ctxts({{0, "", 0, {{0, ""}}}});
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    card_error_pass(cs, {.header = "Card errors :\n", .text_prefix = "  "});
    int result = 0;
    card_lif_error_pass(
        cs, {.header = "Lif errors :\n", .header_on_stderr = true, .text_prefix = "  "},
        [](const ctxt_s& c) { return c.result; }, [](const ctxt_s& c) -> const auto& { return c.lifs; }, &result);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(result, 0);
}

}  // namespace
