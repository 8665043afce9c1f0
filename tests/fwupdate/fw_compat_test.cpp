// A package's compatibility with the card's chip and board and the revoked
// builds.
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_manifest.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_package.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_tables.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fwupdate_state.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fwupdate_util.h"
#include "tests/fwupdate/fw_package_fixture.h"

namespace {

using namespace fwpkg_test;

// fw_version_split fills tree and build from a version string. The "?" preset shows that both
// outputs are always written, with empty strings where nothing matches.
TEST_F(FwPackage, VersionSplit) {
    struct {
        const char* version;
        const char* tree;
        const char* build;
    } cases[] = {
        {"1.2.3-E-45", "1.2.3-E", "45"}, {"1.2-E-45", "1.2-E", "45"},   {"1.2.3-45", "1.2.3", "45"},
        {"v10.20.30-Q-7x", "10.20.30-Q", "7"}, {"1.2", "", ""},          {"1x2y3-E-45", "1x2y3-E", "45"},
        {"1\"2.3-E-45", "1\"2.3-E", "45"},
        // Searched as a backtracking regular expression searches: the leftmost
        // start that matches, longer digit runs first, a dot any character
        // but a line end, the forms in order.
        {"12345-E-6", "12345-E", "6"},         {"1.2.3-4-E-5", "2.3-4-E", "5"},
        {"1.2.3-E-45-F-67", "1.2.3-E", "45"},  {"1.2.3.4-56", "2.3.4", "56"},
        {"1.2\n3-E-45", "", ""},               {"1.2\r3-45", "", ""},
        {"1.2.3-E-45\n", "1.2.3-E", "45"},     {"1.2.3-EE-45", "", ""},
        {"9.8.7-6.5.4-3", "9.8.7", "6"},       {"1.2-3.4-E-5", "2-3.4-E", "5"},
        {"1.2.3--45", "", ""},                 {"x1.2.3-E-", "", ""},
    };
    for (const auto& c : cases) {
        std::string tree = "?", build = "?";
        fw_version_split(c.version, tree, build);
        EXPECT_EQ(tree, c.tree) << c.version;
        EXPECT_EQ(build, c.build) << c.version;
    }
}

// Each case places its package_compat text in a fixed MANIFEST for chip ostrel and compares the
// result code and the whole trace. A passing policy goes on to the revoke database, which is
// absent here and still yields success.
TEST_F(FwPackage, BoardPolicies) {
    struct {
        const char* what;
        std::string compat;  // .package_compat
        std::string board;
        sdk::sdk_ret_t rc;
        std::vector<std::string> trace;  // the whole trace after "Board compat board id"
    } cases[] = {
        {"accept", R"({"board_policy": "accept"})", "0x0000abcd", sdk::SDK_RET_OK,
         {"4 Board policy accepted", "4 Firmware revoke db doesn't exist"}},
        {"accept then match", R"({"board_policy": "accept", "board_policy2": "match-boardid", "boardid": ["0x0000abcd"]})",
         "0x0000abcd", sdk::SDK_RET_OK,
         {"4 Board policy accepted", "4 Board id 0x0000abcd found in MANIFEST", "4 Firmware revoke db doesn't exist"}},
        {"accept twice", R"({"board_policy": "accept", "board_policy2": "accept"})", "0x1", sdk::SDK_RET_OK,
         {"4 Board policy accepted", "4 Board policy accepted", "4 Firmware revoke db doesn't exist"}},
        {"match, listed second", R"({"board_policy": "match-boardid", "boardid": ["0x2", "0x0000abcd"]})", "0x0000abcd",
         sdk::SDK_RET_OK, {"4 Board id 0x0000abcd found in MANIFEST", "4 Firmware revoke db doesn't exist"}},
        {"match, not listed", R"({"board_policy": "match-boardid", "boardid": ["0x2"]})", "0x0000abcd", sdk::SDK_RET_ERR,
         {"1 Board id not 0x0000abcd found in MANIFEST", "1 Package file incompatible with this board 0x0000abcd"}},
        {"match, empty list", R"({"board_policy": "match-boardid", "boardid": []})", "0x0000abcd", sdk::SDK_RET_ERR,
         {"1 Board id 0x0000abcd not found in MANIFEST", "1 Package file incompatible with this board 0x0000abcd"}},
        {"match, unknown board", R"({"board_policy": "match-boardid"})", "unknown", sdk::SDK_RET_OK,
         {"2 Board id unknown, compatibility assumed", "4 Firmware revoke db doesn't exist"}},
        {"no policy", R"({})", "0x0000abcd", sdk::SDK_RET_ERR,
         {"4 Unknown policy null", "1 Package file incompatible with this board 0x0000abcd"}},
    };
    // An empty boardid list gives a differently worded refusal from a list without the board. An
    // unknown board is assumed compatible with a level-2 trace, and a missing policy reads as null
    // and is refused.
    for (const auto& c : cases) {
        // SetUp() runs again for each case, so no case inherits files or session state from the
        // one before.
        SetUp();
        write(k_work + "MANIFEST", R"({"asic_compat_list": ["ostrel"], "software_version": "1.2.3-E-45", "package_compat": )" +
                                       c.compat + "}");
        // in_session runs the check with the fixture's session ses and returns its result code and
        // trace lines, each starting with its level digit.
        auto got = in_session([&] { return check_package_compatibility(ses, c.board); });
        EXPECT_EQ(got.rc, c.rc) << c.what;
        // The trace always opens with the board id under test, so the case tables list only what
        // follows it.
        std::vector<std::string> want = {"4 Board compat board id " + c.board};
        want.insert(want.end(), c.trace.begin(), c.trace.end());
        EXPECT_EQ(join(got.trace), join(want)) << c.what;
    }
}

// A list naming quenra ahead of ostrel refuses the ostrel session, with the chip refusal right
// after the opening board-id line.
TEST_F(FwPackage, ChipGateAndChipList) {
    write(k_work + "MANIFEST", R"({"asic_compat_list": ["quenra", "ostrel"], "package_compat": {"board_policy": "accept"}})");
    auto got = in_session([&] { return check_package_compatibility(ses, "0x1"); });
    EXPECT_EQ(got.rc, sdk::SDK_RET_ERR);
    EXPECT_EQ(join(got.trace), "4 Board compat board id 0x1\n1 Firmware image is not compatible with this device\n");
    // Another chip on the card: nothing applies.
    got = in_session([&] {
        // With the session's chip set to quenra, the check returns success and leaves no trace at
        // all.
        ses.asic_name = "quenra";
        return check_package_compatibility(ses, "0x1");
    });
    EXPECT_EQ(got.rc, sdk::SDK_RET_OK);
    EXPECT_TRUE(got.trace.empty());
}

// ranges maps board id to release tree to a list of build ranges. Bounds are exclusive: 40 to 50
// refuses build 45 but passes 40 and 50. Digit strings count as numbers, so 100 to 200 refuses
// 150, while the range with min "x" is passed over.
TEST_F(FwPackage, Revocation) {
    // Trees are looked up only under the session's board, so 0x0000beef's entries never affect
    // 0x0000abcd, and a board id holding quotes and pipes matches no entry.
    const std::string ranges = R"({"0x0000abcd": {"1.2.3-E": [{"min": 40, "max": 50}], "9.9.9-Z": [{"max": 5},
        {"min": "#", "max": "#"}], "2.0.0-A": [{"min": "x", "max": 9}, {"min": "100", "max": "200"}]},
        "0x0000beef": {"1.2.3-E": [{"min": "#", "max": "#"}]}, "1\"2.3-E": {}})";
    struct {
        const char* what;
        std::string version, board, db, conf;
        sdk::sdk_ret_t rc;
        std::string trace;  // the revocation's own lines
    } cases[] = {
        {"in the range", "1.2.3-E-45", "0x0000abcd", ranges, "/conf/", sdk::SDK_RET_ERR,
         "1 Release tree 1.2.3-E, build 45 revoked for board 0x0000abcd , build is in the range 40 - 50\n"
         "1 Firmware version incompatible with this board 0x0000abcd\n"},
        {"configuration directory without its /", "1.2.3-E-45", "0x0000abcd", ranges, "/conf", sdk::SDK_RET_ERR,
         "1 Release tree 1.2.3-E, build 45 revoked for board 0x0000abcd , build is in the range 40 - 50\n"
         "1 Firmware version incompatible with this board 0x0000abcd\n"},
        {"lower bound", "1.2.3-E-40", "0x0000abcd", ranges, "/conf/", sdk::SDK_RET_OK, ""},
        {"upper bound", "1.2.3-E-50", "0x0000abcd", ranges, "/conf/", sdk::SDK_RET_OK, ""},
        {"every build", "9.9.9-Z-3", "0x0000abcd", ranges, "/conf/", sdk::SDK_RET_ERR,
         "1 Release tree 9.9.9-Z, build 3 revoked for board 0x0000abcd\n"
         "1 Firmware version incompatible with this board 0x0000abcd\n"},
        {"string bounds, bad range skipped", "2.0.0-A-150", "0x0000abcd", ranges, "/conf/", sdk::SDK_RET_ERR,
         "1 Release tree 2.0.0-A, build 150 revoked for board 0x0000abcd , build is in the range 100 - 200\n"
         "1 Firmware version incompatible with this board 0x0000abcd\n"},
        {"tree of another board", "9.9.9-Z-3", "0x0000beef", ranges, "/conf/", sdk::SDK_RET_OK, ""},
        {"no build", "1.2", "0x0000abcd", ranges, "/conf/", sdk::SDK_RET_OK, ""},
        {"quote in the version", "1\"2.3-E-45", "0x0000abcd",
         R"({"0x0000abcd": {"1\"2.3-E": [{"min": 40, "max": 50}]}})", "/conf/", sdk::SDK_RET_ERR,
         "1 Release tree 1\"2.3-E, build 45 revoked for board 0x0000abcd , build is in the range 40 - 50\n"
         "1 Firmware version incompatible with this board 0x0000abcd\n"},
        {"filter text in the board id", "1.2.3-E-45", "\"] | 1 as $x | [\"", ranges, "/conf/", sdk::SDK_RET_OK, ""},
        {"unreadable database", "1.2.3-E-45", "0x0000abcd", "{not json", "/conf/", sdk::SDK_RET_ERR,
         "1 Failed to read firmware revoke db " + k_root + "/conf/ostrel/fwcompat-revoked.json\n"
         "1 Firmware version incompatible with this board 0x0000abcd\n"},
    };
    for (const auto& c : cases) {
        SetUp();
        // fw_json_quote escapes the version, so a quote in it, as in 1"2.3-E-45, leaves the
        // MANIFEST valid JSON.
        write(k_work + "MANIFEST", R"({"asic_compat_list": ["ostrel"], "package_compat": {"board_policy": "accept"},
            "software_version": )" + fw_json_quote(c.version) + "}");
        // The database always sits at conf/ostrel/fwcompat-revoked.json under k_root. The
        // directory given to in_session varies with c.conf, and both "/conf/" and "/conf" reach
        // this file.
        write(k_root + "/conf/ostrel/fwcompat-revoked.json", c.db);
        auto got = in_session([&] { return check_package_compatibility(ses, c.board); }, k_root + c.conf);
        EXPECT_EQ(got.rc, c.rc) << c.what << "\n" << join(got.trace);
        std::string level1;
        // Only lines beginning with level 1 are collected, so an accepted case expects the empty
        // string.
        for (const auto& l : got.trace) {
            if (l[0] == '1') level1 += l + "\n";
        }
        EXPECT_EQ(level1, c.trace) << c.what;
    }

    // Without software_version in the MANIFEST there is no build to test. The check succeeds with
    // a level-4 trace, although the database revokes builds for this board.
    SetUp();
    write(k_work + "MANIFEST", R"({"asic_compat_list": ["ostrel"], "package_compat": {"board_policy": "accept"}})");
    write(k_root + "/conf/ostrel/fwcompat-revoked.json", ranges);
    auto got = in_session([&] { return check_package_compatibility(ses, "0x0000abcd"); });
    EXPECT_EQ(got.rc, sdk::SDK_RET_OK);
    EXPECT_TRUE(has(got.trace, "4 Software version not found")) << join(got.trace);
}

}  // namespace
