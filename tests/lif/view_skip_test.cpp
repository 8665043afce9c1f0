// A view's good cards that have nothing to show (.skip of card_view_s): no
// text, no JSON object, and no document at all when no card is left. A card
// with no LIFs is one; the cards here are records only, no worker asks them
// anything.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/runtime/card_run.h"

namespace {

struct skip_ctxt_s : card_thread_ctxt_s {
    bool empty = false;
};

void skip_cb(skip_ctxt_s& ctxt) { ctxt.status = ctxt.card.bdf == "0000:99:00.0" ? -1 : 0; }

struct skip_cmd_s : card_cmd_s {
    Cobalt::Talkback talkback;
};

// The view's stdout and result with these cards, the empty ones as named.
std::pair<std::string, int> view(bool json, const std::vector<std::string>& empty) {
    skip_cmd_s cmd;
    cmd.json = json;
    for (const char* bdf : {"0000:08:00.0", "0000:10:00.0", "0000:99:00.0"}) {
        card_s card;
        card.uuid = std::string("uuid-") + bdf;
        card.bdf = bdf;
        cmd.cards.push_back(card);
    }
    testing::internal::CaptureStdout();
    const int rc = card_view_run<skip_ctxt_s>(
        &cmd, {
                  .selection = {.form = CARD_SELECT_GIVEN},
                  .work = {.cb = skip_cb,
                           .fill =
                               [&](skip_ctxt_s& c) {
                                   for (const auto& e : empty) c.empty |= c.card.bdf == e;
                               }},
                  .row = [](out_fields_s& out, const skip_ctxt_s& c) { out_field(out, nullptr, "id", c.card.uuid); },
                  .text = [](const skip_ctxt_s& c) { printf("card %s\n", c.card.bdf.c_str()); },
                  .skip = [](const skip_ctxt_s& c) { return c.empty; },
              });
    fflush(stdout);
    return {testing::internal::GetCapturedStdout(), rc};
}

TEST(ViewSkip, CardsWithNothingToShow) {
    struct case_s {
        bool json;
        std::vector<std::string> empty;
        std::string out;
    };
    // The third card fails: skip is not asked about it, and it fails the run.
    const std::vector<case_s> cases = {
        {false, {}, "card 0000:08:00.0\ncard 0000:10:00.0\n"},
        {false, {"0000:08:00.0"}, "card 0000:10:00.0\n"},
        {false, {"0000:08:00.0", "0000:10:00.0", "0000:99:00.0"}, ""},
        {true, {"0000:08:00.0"}, "{\n    \"nic\": [\n        {\n            \"id\": \"uuid-0000:10:00.0\"\n        }\n    ]\n}\n\n"},
        {true, {"0000:08:00.0", "0000:10:00.0"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.json << " " << c.empty.size());
        auto [out, rc] = view(c.json, c.empty);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(rc, -1);
    }
}

}  // namespace
