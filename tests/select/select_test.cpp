// Card selection as a command runs it: the selection probe starts like tarvok
// and selects from its --card/--bdf words against three emulated cards.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "cardmsg/jvx_device_msg.h"
#include "cardmsg/jvx_flash_msg.h"
#include "tests/select/select_test_util.h"
#include "tests/support/emu_ctl.h"

namespace {

using strings = std::vector<std::string>;

// The unsigned char parameter keeps toupper defined for bytes above 127. Cases use the result to
// show that UUIDs and BDFs match in any letter case.
std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return toupper(c); });
    return s;
}

// The probe's lines without generation ids: "card <uuid> <bdf>", "handle ...",
// "failed <bdf>".
strings selected(const std::string& out) {
    // Only "card" lines lose their last word, the generation id, which changes between emulator
    // resets. "handle" and "failed" lines are kept whole.
    strings lines = seltest::text_lines(out);
    for (auto& line : lines) {
        if (line.rfind("card ", 0) == 0) line = line.substr(0, line.rfind(' '));
    }
    return lines;
}

// One probe run. env entries are VAR=VALUE settings for the probe, and an empty err means success
// is expected.
struct select_case_s {
    const char* name;
    strings args;
    strings env;
    strings ctl;      // emulator settings first
    strings want;     // the probe's lines on success
    std::string err;  // stderr on failure (status 255); whole text, or its head when it ends in "..."
};

class CardSelect : public ::testing::Test {
  protected:
    void SetUp() override {
        emu::reset();
        seltest::dirs_reset();
        cards = emu::cards();
        ASSERT_EQ(cards.size(), 3u);
        for (const auto& c : cards) uuid.push_back(seltest::card_uuid(c.serial));
    }

    std::string card(int i) const { return "card " + uuid[i] + " " + cards[i].bdf; }
    std::string handle(int i) const { return "handle " + uuid[i] + " " + cards[i].bdf; }

    // The emulator is reset before every case, so one case's faults and settings never reach the
    // next. The test directories are not reset between cases.
    void check(const std::vector<select_case_s>& cases) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            emu::reset();
            for (const auto& line : c.ctl) emu::ctl(line);
            auto r = seltest::probe(c.args, c.env);
            if (c.err.empty()) {
                EXPECT_EQ(r.status, 0) << r.err;
                EXPECT_EQ(selected(r.out), c.want);
            } else {
                EXPECT_EQ(r.status, 255);
                // An expected text ending in "..." is checked as a prefix of stderr, with the dots
                // removed.
                if (c.err.ends_with("...")) {
                    EXPECT_EQ(r.err.rfind(c.err.substr(0, c.err.size() - 3), 0), 0u) << r.err;
                } else {
                    EXPECT_EQ(r.err, c.err);
                }
            }
        }
    }

    std::vector<emu::card_info> cards;
    strings uuid;
};

// Duplicates collapse, blanks around pieces are trimmed, letter case is ignored and a final comma
// is allowed, but an empty piece between commas is an error. A -b list of blanks still counts as
// given. BDF order follows the names, and two functions of one card yield it once. When listing
// all cards, an unreadable card is reported as failed while the others are still selected.
TEST_F(CardSelect, ByUuidBdfOrAll) {
    const std::string both = "ERROR - Cannot specify both UUID(s) and PCIe BDF(s) as input\n";
    check({
        {"one card named twice", {"-c", uuid[1] + "," + uuid[1]}, {}, {}, {card(1)}, ""},
        {"blanks, letter case, final comma", {"-c", " " + uuid[2] + " , " + upper(uuid[2]) + " ," + uuid[0] + ","},
         {}, {}, {card(2), card(0)}, ""},
        {"both lists", {"-c", uuid[1], "-b", cards[1].bdf}, {}, {}, {}, both},
        {"both lists, one of blanks", {"-c", uuid[1], "-b", "   "}, {}, {}, {}, both},
        {"empty piece", {"-c", uuid[0] + ",," + uuid[1]}, {}, {}, {}, "ERROR - Invalid UUID \"\"\n"},
        {"blanks only", {"-c", "   "}, {}, {}, {}, "ERROR - No Korvex NICs detected\n"},
        {"unknown card",
         {"-c", "42424b56-4c4e-4e4f-4e45-000000000000"},
         {},
         {},
         {},
         "ERROR - Failed to find NIC associated with 42424b56-4c4e-4e4f-4e45-000000000000\n"},
        {"two functions of one card, either case", {"-b", upper(cards[0].grell) + "," + cards[0].bdf}, {}, {},
         {card(0)}, ""},
        {"named order", {"-b", cards[2].eth + "," + cards[0].bdf}, {}, {}, {card(2), card(0)}, ""},
        {"no such function", {"-b", "0000:99:00.0"}, {}, {}, {},
         "ERROR - Failed to resolve BDF 0000:99:00.0 to card controller, err ..."},
        {"all cards", {}, {}, {}, {card(0), card(1), card(2)}, ""},
        {"all cards, one unreadable", {}, {}, {emu::fault(1, k_device_info_get_msg, "errno 5")},
         {"failed " + cards[1].bdf, card(0), card(2)}, ""},
        {"named card unreadable", {"-b", cards[1].bdf}, {}, {emu::fault(1, k_device_info_get_msg, "errno 5")}, {},
         "ERROR - Failed to get NIC " + cards[1].bdf + " generation id, err 5\nERROR - Failed to get NIC " +
             cards[1].bdf + " information\n"},
        {"handles by UUID", {"--jvx", "-c", uuid[1] + "," + upper(uuid[1])}, {}, {}, {handle(1)}, ""},
        {"handles by BDF", {"--jvx", "-b", cards[0].grell}, {}, {}, {handle(0)}, ""},
        {"all handles", {"--jvx"}, {}, {}, {handle(0), handle(1), handle(2)}, ""},
        {"handles, both lists", {"--jvx", "-c", uuid[0], "-b", cards[0].bdf}, {}, {}, {}, both},
    });
}

TEST_F(CardSelect, BadBdfTouchesNothing) {
    // An lspci that only records: a rejected BDF must reach no program, no
    // card and no file.
    const std::string rec = "/tmp/select_lspci.rec";
    seltest::file_write(seltest::k_bin + "lspci", "#!/bin/sh\necho \"$*\" >> " + rec + "\nexit 1\n");
    ASSERT_EQ(chmod((seltest::k_bin + "lspci").c_str(), 0755), 0);
    // A default-configuration line is written so that a replay, if it were ever reached, would
    // show up in k_record.
    seltest::file_write(seltest::k_conf + "/velnor_default_cfg.txt", "tarvok show card\n");
    // Blanks are dropped before the check.
    const std::pair<std::string, std::string> cases[] = {{"0000:08:00-0", "0000:08:00-0"},
                                                         {"0000:08:00.0;id", "0000:08:00.0;id"},
                                                         {"../08:00.0", "../08:00.0"},
                                                         {"0000:08:00.0 -c x", "0000:08:00.0-cx"}};
    // The error shows the BDF with blanks removed: "0000:08:00.0 -c x" appears as
    // "0000:08:00.0-cx". After each rejection, lspci was never run, no replay ran and the
    // emulator's log for card 0 is empty.
    for (const auto& [bdf, shown] : cases) {
        SCOPED_TRACE(bdf);
        auto r = seltest::probe({"-b", bdf});
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, "Error : Invalid BDF " + shown + "\n");
        EXPECT_FALSE(seltest::exists(rec));
        EXPECT_FALSE(seltest::exists(seltest::k_record));
        EXPECT_EQ(emu::ctl("log 0"), "");
    }
}

TEST_F(CardSelect, OperationalSet) {
    // Set "ab" lists card 0 by its BDF with a UUID that matches no card, and card 1 by its UUID
    // with a BDF that matches no card. Both end up in the set, so either field alone is enough to
    // match.
    seltest::file_write(seltest::k_conf + "/operational-set.json",
                        R"({"operational-set": [{"name": "ab", "nic": [)"
                        R"({"bdf": ")" + cards[0].bdf + R"(", "uuid": "x"},)"
                        R"({"bdf": "0000:ff:00.0", "uuid": ")" + uuid[1] + R"("}]}]})");
    const strings in_ab{"VELNOR_OPERATIONAL_SET=ab"};
    // Naming a card outside the set fails rather than dropping it. A nonzero --flags makes the
    // probe call card_select directly, and with flags 1, card 2 is selected despite the set.
    check({
        {"all cards narrowed", {}, in_ab, {}, {card(0), card(1)}, ""},
        {"named card outside", {"-c", uuid[0] + "," + uuid[2]}, in_ab, {}, {},
         "ERROR - Card " + uuid[2] + " not part of operational set ab\n"},
        {"named BDF outside", {"-b", cards[2].bdf}, in_ab, {}, {},
         "ERROR - Card " + cards[2].bdf + " not part of operational set ab\n"},
        {"filter skipped", {"-c", uuid[2], "--flags", "1"}, in_ab, {}, {card(2)}, ""},
        {"unknown set", {}, {"VELNOR_OPERATIONAL_SET=zz"}, {}, {}, "ERROR - Operational set 'zz' not found\n"},
        {"handles narrowed", {"--jvx"}, in_ab, {}, {handle(0), handle(1)}, ""},
        {"handle outside", {"--jvx", "-b", cards[2].bdf}, in_ab, {}, {},
         "ERROR - Card " + cards[2].bdf + " not part of operational set ab\n"},
    });
}

TEST_F(CardSelect, VersionCheck) {
    const std::string release = TARVOK_RELEASE_VERSION;
    // All three cards are set to the release version. with() appends a case's settings after
    // these, so its settings override them.
    const strings same{"set 0 fw_version " + release, "set 1 fw_version " + release, "set 2 fw_version " + release};
    auto with = [&](strings extra) {
        strings all = same;
        all.insert(all.end(), extra.begin(), extra.end());
        return all;
    };
    // As with the debug variable in the replay, the value 256 turns the check off, while 1 turns
    // it on.
    const strings on{"VELNOR_VERSION_CHECK=1"};
    const std::string nic0 = "NIC " + uuid[0] + " (" + cards[0].bdf + ") : ";
    check({
        {"all match", {}, on, same, {card(0), card(1), card(2)}, ""},
        {"gold image runs", {"-c", uuid[2]}, on, with({"set 2 fw_running 3"}), {card(2)}, ""},
        {"one differs", {}, on, with({"set 1 fw_version 0.9.0-1"}), {},
         "Error - " + uuid[1] + " version 0.9.0-1 doesn't match with tarvok version " + release + "\n"},
        {"256 is off", {}, {"VELNOR_VERSION_CHECK=256"}, with({"set 1 fw_version 0.9.0-1"}),
         {card(0), card(1), card(2)}, ""},
        {"unknown running bank", {"-c", uuid[0]}, on, with({"set 0 fw_running 4"}), {},
         nic0 + "ERROR - Unknown running firmware version 4\n\n"},
        {"device info status", {"-c", uuid[0]}, on, with({emu::fault(0, k_device_info_get_msg, "status 5")}), {},
         nic0 + "ERROR - Failed to get device info, status : 5\n\n"},
        // The version query's own session reads the card information first.
        {"short card info", {"-c", uuid[0]}, on, with({emu::fault(0, k_fwupdate_card_info_get_msg, "size 352 skip=1")}),
         {},
         nic0 + "ERROR - FWUPDATE_CARD_INFO_GET IPC response size 352 doesn't match expected size 353\n\n"},
        {"failed card info, errors ignored", {"-c", uuid[0]}, {"VELNOR_VERSION_CHECK=1", "IGNORE_IPC_ERR="},
         with({emu::fault(0, k_fwupdate_card_info_get_msg, "fail skip=1")}), {},
         nic0 + "ERROR - FWUPDATE_CARD_INFO_GET IPC response size -1 doesn't match expected size 353\n\n"},
    });

    // A card held by another command (its lock in the operational directory)
    // is not queried.
    const std::string lock = seltest::k_oper + "tarvok_card_" + cards[0].bdf + ".lock";
    // An exclusive flock on the card's lock file in the operational directory stands for another
    // command holding card 0.
    int fd = open(lock.c_str(), O_CREAT | O_RDWR, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    for (const auto& line : same) emu::ctl(line);
    auto r = seltest::probe({"-c", uuid[0]}, on);
    // The version check refuses the held card, and its error ends with a blank line. Closing the
    // descriptor releases the lock.
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "NIC (" + cards[0].bdf + ") : ERROR - Failed to acquire lock " + lock +
                         ", another instance might be running for card " + cards[0].bdf + "\n\n");
    close(fd);
}

}  // namespace
