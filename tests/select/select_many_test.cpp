// Card selection on a host with more cards than a command may work on.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/select/select_test_util.h"
#include "tests/support/emu_ctl.h"

namespace {

// Seventeen emulated cards exceed the limit of 16. Naming all of them by UUID or by BDF fails with
// status 255 before anything is selected. Selecting without names takes the first 16 in the
// emulator's order. The elapsed time is printed, never checked.
TEST(CardSelectMany, SeventeenCards) {
    emu::reset();
    seltest::dirs_reset();
    auto cards = emu::cards();
    ASSERT_EQ(cards.size(), 17u);
    std::string uuids, bdfs;
    for (const auto& c : cards) {
        // The lists are comma-joined with no leading comma.
        uuids += (uuids.empty() ? "" : ",") + seltest::card_uuid(c.serial);
        bdfs += (bdfs.empty() ? "" : ",") + c.bdf;
    }
    const std::string too_many = "ERROR - No. of NICs specified/detected 17 exceeded max. supported 16\n";
    for (const auto& args : std::vector<std::vector<std::string>>{{"-c", uuids}, {"-b", bdfs}}) {
        SCOPED_TRACE(args[0]);
        auto r = seltest::probe(args);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, too_many);
    }

    // Without names: the first 16 listed, each read once.
    auto start = std::chrono::steady_clock::now();
    auto r = seltest::probe({});
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines = seltest::text_lines(r.out);
    ASSERT_EQ(lines.size(), 16u) << r.out;
    for (size_t i = 0; i < 16; i++) {
        // rfind(..., 0) == 0 is a prefix test, so the generation id after the BDF is not compared.
        EXPECT_EQ(lines[i].rfind("card " + seltest::card_uuid(cards[i].serial) + " " + cards[i].bdf + " ", 0), 0u)
            << lines[i];
    }
    printf("selection of all cards (16 of 17): %.3f s\n", secs);
}

}  // namespace
