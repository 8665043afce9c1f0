// A package checked end to end for an emulated card: the session read from
// the card, the integrity check, the revision, the verification and the
// compatibility with the card's own board id, through the firmware probe.
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/support/emu_ctl.h"
#include "tests/support/run.h"

namespace {

const std::string k_root = "/tmp/fw_package_card_test";

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        // "trace <level> [stamp] text" loses its stamp
        const size_t close = l.find("] ");
        out.push_back(l.rfind("trace ", 0) == 0 && close != std::string::npos ? l.substr(0, 8) + l.substr(close + 2) : l);
    }
    return out;
}

TEST(FwPackageCard, CheckedForTheCardsBoard) {
    emu::reset();
    const auto cards = emu::cards();
    ASSERT_FALSE(cards.empty());
    emu::ctl("set 0 asic_type 5");
    emu::ctl("set 0 board_id 0xabcd");
    ASSERT_EQ(system(("rm -rf " + k_root + " && mkdir -p " + k_root + "/conf/ostrel").c_str()), 0);
    const std::string pkg = k_root + "/p.tar";
    auto made = testsupport::run({testsupport::built("mkfwpkg"), pkg, "--set", R"(software_version="1.2.3-E-45")",
                                  "--set", R"(package_compat={"board_policy": "match-boardid", "boardid": ["0x0000abcd"]})"});
    ASSERT_EQ(made.status, 0) << made.err;

    auto probe = [&] {
        auto r = testsupport::run({testsupport::built("fw_probe"), "--bdf", cards[0].bdf, "--level", "1", "init", "--",
                                   "pkg-stage", pkg, "--", "pkg-revision", "--", "pkg-verify", pkg, "--", "pkg-compat"},
                                  {"VELNOR_OPER_DIR=" + k_root + "/oper", "VELNOR_CONF_DIR=" + k_root + "/conf"});
        EXPECT_EQ(r.status, 0) << r.err;
        return lines_of(r.out);
    };
    const std::vector<std::string> checked = {"status 0",  "staged MANIFEST", "staged ASIC_MANIFEST", "status 0",
                                              "rev rev2",  "status 0",        "status 0"};
    auto got = probe();
    ASSERT_GE(got.size(), 9u);
    EXPECT_EQ(std::vector<std::string>(got.begin() + 1, got.begin() + 8), checked) << testing::PrintToString(got);
    EXPECT_EQ(got[8], "status 0");

    // The same build revoked for this board, the configuration directory
    // named without its final "/".
    {
        std::ofstream(k_root + "/conf/ostrel/fwcompat-revoked.json")
            << R"({"0x0000abcd":{"1.2.3-E":[{"min":40,"max":50}]}})";
    }
    got = probe();
    ASSERT_GE(got.size(), 11u);
    EXPECT_EQ(std::vector<std::string>(got.begin() + 8, got.begin() + 11),
              (std::vector<std::string>{
                  "trace 1 Release tree 1.2.3-E, build 45 revoked for board 0x0000abcd , build is in the range 40 - 50",
                  "trace 1 Firmware version incompatible with this board 0x0000abcd", "status 255"}))
        << testing::PrintToString(got);
}

}  // namespace
