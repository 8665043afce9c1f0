// A per-card command's result from its cards' outcomes: -1 for any failure,
// or, for the commands that ask for it (result_last_failed), the status of the
// last card in card order that failed (a lock's result, a tool's exit code);
// a card that selection could not read makes it -1 either way.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/runtime/card_run.h"

namespace {

struct status_ctxt_s {
    int32_t status = 0;
};

TEST(CardRunResult, LastFailedCardOrMinusOne) {
    const struct {
        const char* name;
        std::vector<int32_t> statuses;
        std::vector<std::string> unread;
        bool last_failed;
        int expected;
    } cases[] = {
        {"every card succeeded", {0, 0}, {}, true, 0},
        {"a busy lock, then a tool's exit code", {-1, 2}, {}, true, 2},
        {"a tool's exit code, then a busy lock", {2, -1}, {}, true, -1},
        {"a failure, then a success", {3, 0}, {}, true, 3},
        {"an unread card beside a failed one", {0, 2}, {"0000:11:00.0"}, true, -1},
        {"an unread card beside successes", {0, 0}, {"0000:11:00.0"}, true, -1},
        {"any failure, by default", {0, 2}, {}, false, -1},
        {"every card succeeded, by default", {0, 0}, {}, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::shared_ptr<status_ctxt_s>> ctxts;
        card_report_s rep;
        for (int32_t s : c.statuses) {
            ctxts.push_back(std::make_shared<status_ctxt_s>(status_ctxt_s{s}));
            rep.failed += s != 0;
        }
        EXPECT_EQ(card_run_result(rep, c.unread, ctxts, c.last_failed), c.expected);
    }
}

}  // namespace
