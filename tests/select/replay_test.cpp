// Default-configuration replay: which lines run, as what shell line, how often
// per card generation, and how the replay lock keeps nested and concurrent
// tarvok processes from replaying the same card.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/runtime/card_lock.h"
#include "app/runtime/card_replay.h"
#include "tests/select/select_test_util.h"
#include "tests/support/emu_ctl.h"
#include "tests/support/lock_holder.h"

namespace {

using seltest::exists;
using seltest::file_lines;
using seltest::file_read;
using seltest::file_write;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;
using strings = std::vector<std::string>;

// The default-configuration file the replay reads its lines from. When it is absent,
// NothingToReplay expects nothing to run, with only a debug message on stdout.
const std::string k_cfg = seltest::k_conf + "/velnor_default_cfg.txt";
// The init-hook file. ShellLinesAndFirstFailure shows its lines run before the
// default-configuration lines for each card. When it is absent and debug is on, a "not found" line
// is printed.
const std::string k_hook = seltest::k_conf + "/velnor_init_hook.txt";

// Each card's replay state and lock sit in a subdirectory of the configuration directory named by
// the card's BDF. For card(0) that is k_conf + "/0000:10:00.0".
std::string card_dir(const std::string& bdf) { return seltest::k_conf + "/" + bdf; }
std::string state_file(const std::string& bdf) { return card_dir(bdf) + "/tarvok_card_state.txt"; }
std::string lock_file(const std::string& bdf) { return card_dir(bdf) + "/tarvok_card_state.lock"; }
// The log is named in the operational directory by plain concatenation, unlike card_dir, which
// adds a slash after k_conf.
std::string card_log(const std::string& bdf) { return seltest::k_oper + "tarvok_card_" + bdf + ".log"; }

std::string recorded(const std::string& args) { return "RECURSIVE=1 ARGS=" + args; }

// The replay called directly, on cards made up for it.
class Replay : public ::testing::Test {
  protected:
    void SetUp() override {
        seltest::dirs_reset();
        setenv("VELNOR_CONF_DIR", seltest::k_conf.c_str(), 1);
        setenv("VELNOR_OPER_DIR", seltest::k_oper.c_str(), 1);
        setenv("PATH", seltest::path_with_standins().c_str(), 1);
        unsetenv("TARVOK_CARD_STATE_DEBUG");
        unsetenv("RECURSIVE_NIC_DEFAULT_CONFIG");
    }
    // The environment is process-wide, so a debug value set by NothingToReplay or
    // PlantedLinksAndFifosAreRefused must not leak into later tests.
    void TearDown() override { unsetenv("TARVOK_CARD_STATE_DEBUG"); }

    // Builds a card from its index: for i = 1 the UUID ends in "1", the BDF is "0000:20:00.0" and
    // the generation is "gen-1". Only single-digit indexes keep the UUID at its 36-character
    // length.
    static card_s card(int i) {
        card_s c;
        c.uuid = "42424b56-4c4e-3030-3030-30303030303" + std::to_string(i);
        c.bdf = "0000:" + std::to_string(i + 1) + "0:00.0";
        c.generation_id = "gen-" + std::to_string(i);
        return c;
    }
};

// The comment line and the non-tarvok echo line are dropped. A leading sudo is accepted and does
// not appear in the record. The hook line runs first. After "fail a" fails, "never" is not run for
// that card, yet the second card is still replayed in full.
TEST_F(Replay, ShellLinesAndFirstFailure) {
    file_write(k_hook, "tarvok first\n");
    file_write(k_cfg,
               "# tarvok reset card\n"
               "echo hello\n"
               "sudo tarvok fail a\n"
               "tarvok never\n");
    std::vector<card_cmd_ctxt_s> results;
    // The false argument asks for an unforced replay, which runs only when the stored generation
    // differs. Passing a results vector collects one entry per card that ran lines.
    card_default_config_apply({card(0), card(1)}, false, &results);

    const std::string u0 = card(0).uuid, u1 = card(1).uuid;
    EXPECT_EQ(file_lines(seltest::k_record),
              (strings{recorded("first -c " + u0), recorded("fail a -c " + u0), recorded("first -c " + u1),
                       recorded("fail a -c " + u1)}));
    ASSERT_EQ(results.size(), 2u);
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        const card_s c = card(i);
        EXPECT_EQ(results[i].card.bdf, c.bdf);
        EXPECT_EQ(results[i].rc, -1);
        const std::string failed =
            "Failed to execute \"sudo RECURSIVE_NIC_DEFAULT_CONFIG=1 tarvok fail a -c " + c.uuid + " 2>&1\"\n";
        EXPECT_NE(results[i].err.find(failed + "standin failing\n"), std::string::npos) << results[i].err;
        // Each card's text speaks of that card only.
        EXPECT_EQ(results[i].err.find(card(1 - i).uuid), std::string::npos) << results[i].err;
        // The failure is also written to the card log. No generation is stored, so a later
        // selection retries the card, and the lock file is removed even though the card failed.
        EXPECT_NE(file_read(card_log(c.bdf)).find(failed), std::string::npos);
        EXPECT_FALSE(exists(state_file(c.bdf)));
        EXPECT_FALSE(exists(lock_file(c.bdf)));
    }
}

// The -c option is placed before an unquoted # comment, so the comment does not swallow it. A #
// inside quotes stays part of the argument, and the quotes are gone from the record because the
// line goes through a shell.
TEST_F(Replay, CardOptionStaysBeforeAComment) {
    file_write(k_cfg,
               "tarvok show card # note\n"
               "tarvok show card '#not a comment'\n");
    card_default_config_apply({card(0)}, false, nullptr);
    const std::string u0 = card(0).uuid;
    EXPECT_EQ(file_lines(seltest::k_record),
              (strings{recorded("show card -c " + u0), recorded("show card #not a comment -c " + u0)}));
}

// Writing the card's current generation into its state file makes the card look already replayed.
TEST_F(Replay, ForcedReplayKeepsTheState) {
    file_write(k_cfg, "tarvok clear port statistics\n");
    const card_s c = card(0);
    ASSERT_EQ(system(("mkdir -p " + card_dir(c.bdf)).c_str()), 0);
    file_write(state_file(c.bdf), c.generation_id + "\n");

    // The caller learns which cards ran lines (their state may have changed).
    std::vector<card_cmd_ctxt_s> results;
    // The return value lists the BDFs of cards that ran lines. It is empty here because the stored
    // generation matches. The results vector keeps growing across calls and holds two entries
    // after both calls, the second from the forced run.
    EXPECT_EQ(card_default_config_apply({c}, false, &results), strings{});
    EXPECT_FALSE(exists(seltest::k_record));  // same generation: nothing to do
    EXPECT_EQ(card_default_config_apply({c}, true, &results), strings{c.bdf});
    EXPECT_EQ(file_lines(seltest::k_record), strings{recorded("clear port statistics -c " + c.uuid)});
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1].rc, 0);
    EXPECT_EQ(results[1].err, "");

    // A forced replay of a card whose generation changed leaves the stored "gen-0" in place, so
    // forcing never records a new generation.
    card_s changed = c;
    changed.generation_id = "gen-9";
    card_default_config_apply({changed}, true, nullptr);
    EXPECT_EQ(file_read(state_file(c.bdf)), "gen-0\n");
}

// Cases in which no line runs. The debug variable set to "1" prints the reasons on stdout, while
// "0", "256" and unset all print nothing.
TEST_F(Replay, NothingToReplay) {
    struct {
        const char* name;
        const char* cfg;  // null: no file
        const char* debug;
        std::string out;
    } cases[] = {
        {"no file", nullptr, "1",
         "VELNOR init hook config file " + k_hook + " not found\nFailed to open default-config file " + k_cfg +
             "\n\n"},
        {"only ignored lines", "# tarvok reset card\necho hello\n", "1",
         "VELNOR init hook config file " + k_hook + " not found\nEmpty command list, skipping\n\n"},
        {"debug 0", "echo hello\n", "0", ""},
        {"debug 256", "echo hello\n", "256", ""},
        {"debug unset", "echo hello\n", nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case's file is removed first; the "no file" case depends on that.
        remove(k_cfg.c_str());
        if (c.cfg) file_write(k_cfg, c.cfg);
        if (c.debug) {
            setenv("TARVOK_CARD_STATE_DEBUG", c.debug, 1);
        } else {
            unsetenv("TARVOK_CARD_STATE_DEBUG");
        }
        std::vector<card_cmd_ctxt_s> results;
        CaptureStdout();
        card_default_config_apply({card(0)}, false, &results);
        EXPECT_EQ(GetCapturedStdout(), c.out);
        EXPECT_TRUE(results.empty());
        // When no line would run, neither a card directory nor a card log is created.
        EXPECT_FALSE(exists(card_dir(card(0).bdf)));
        EXPECT_FALSE(exists(card_log(card(0).bdf)));
    }
}

// A BDF with path components and a UUID with shell metacharacters are both rejected before any
// command runs or file is made. Each card still gets a result with rc -1 and the error text.
TEST_F(Replay, CardNotNamedByBdfAndUuidIsNotTouched) {
    file_write(k_cfg, "tarvok show card\n");
    card_s bad_bdf = card(0);
    bad_bdf.bdf = "../../select_escape";
    card_s bad_uuid = card(1);
    bad_uuid.uuid = "x; touch /tmp/select_pwned";
    std::vector<card_cmd_ctxt_s> results;
    card_default_config_apply({bad_bdf, bad_uuid}, false, &results);
    ASSERT_EQ(results.size(), 2u);
    for (const auto& r : results) {
        EXPECT_EQ(r.rc, -1);
        EXPECT_NE(r.err.find("ERROR - Invalid card BDF or UUID\n"), std::string::npos) << r.err;
    }
    EXPECT_FALSE(exists(seltest::k_record));
    // Neither the file the bad UUID's command would create nor a file of the bad BDF's name under
    // /tmp exists.
    EXPECT_FALSE(exists("/tmp/select_escape"));
    EXPECT_FALSE(exists("/tmp/select_pwned"));
    EXPECT_FALSE(exists(card_dir(bad_uuid.bdf)));
}

// A link or FIFO another user planted where the replay keeps its files: the
// target stays untouched, nothing waits, and the error names the file.
TEST_F(Replay, PlantedLinksAndFifosAreRefused) {
    using testing::internal::CaptureStderr;
    using testing::internal::GetCapturedStderr;
    file_write(k_cfg, "tarvok clear port statistics\n");
    const std::string victim = "/tmp/select_victim";
    // A leftover victim from an earlier run would hide a write through the link, so it is removed
    // first.
    remove(victim.c_str());
    const card_s c0 = card(0), c1 = card(1);
    for (const card_s& c : {c0, c1}) {
        ASSERT_EQ(system(("mkdir -p " + card_dir(c.bdf)).c_str()), 0);
    }
    // The planted files are arranged crosswise. Card 0 gets a linked log and a FIFO state file;
    // card 1 gets a FIFO log and a linked state file. Each file kind is thus tried in both roles.
    ASSERT_EQ(symlink(victim.c_str(), card_log(c0.bdf).c_str()), 0);
    ASSERT_EQ(mkfifo(card_log(c1.bdf).c_str(), 0666), 0);
    ASSERT_EQ(mkfifo(state_file(c0.bdf).c_str(), 0666), 0);
    ASSERT_EQ(symlink(victim.c_str(), state_file(c1.bdf).c_str()), 0);

    std::vector<card_cmd_ctxt_s> results;
    CaptureStderr();
    card_default_config_apply({c0, c1}, false, &results);
    const std::string err = GetCapturedStderr();
    EXPECT_FALSE(exists(victim));
    EXPECT_FALSE(exists(seltest::k_record)) << "a state that cannot be read is no reason to replay";
    ASSERT_EQ(results.size(), 2u);
    // These are the standard strerror texts for ELOOP and ENXIO, matched to card 0's linked log
    // and card 1's FIFO log.
    const char* why[] = {"Too many levels of symbolic links", "No such device or address"};
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        const card_s c = card(i);
        const std::string prefix = "NIC " + c.uuid + " (" + c.bdf + ") : ";
        // A log or state file that cannot be opened does not fail the card, so rc stays 0.
        EXPECT_EQ(results[i].rc, 0);
        EXPECT_NE(err.find(prefix + "ERROR - Failed to open the card log file " + card_log(c.bdf) + ", err - " +
                           why[i] + "\n"),
                  std::string::npos)
            << err;
    }
    // The state-file failure is reported only with debug on, and on stdout. Stderr is captured
    // just to keep it out of the test output.
    setenv("TARVOK_CARD_STATE_DEBUG", "1", 1);
    CaptureStderr();
    CaptureStdout();
    card_default_config_apply({c0}, false, nullptr);
    GetCapturedStderr();
    const std::string debug = GetCapturedStdout();
    EXPECT_NE(debug.find("NIC " + c0.uuid + " (" + c0.bdf + ") : ERROR - Failed to open the generation id " +
                         state_file(c0.bdf) + "\n"),
              std::string::npos)
        << debug;
}

// An operational directory that others can write is not used at all.
TEST_F(Replay, OperationalDirectoryOthersCanWriteIsRefused) {
    file_write(k_cfg, "tarvok clear port statistics\n");
    // Mode 01777 makes the operational directory writable by everyone, with the sticky bit set.
    ASSERT_EQ(chmod(seltest::k_oper.c_str(), 01777), 0);
    const card_s c = card(0);
    testing::internal::CaptureStderr();
    card_default_config_apply({c}, false, nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "NIC " + c.uuid + " (" + c.bdf + ") : ERROR - Failed to open the card log file " + card_log(c.bdf) +
                       ", err - operational directory " + seltest::k_oper +
                       ": not owned by root or writable by others\n");
    // The refused directory gets no log, and the error goes to stderr instead. The line still
    // runs, as the record shows.
    EXPECT_FALSE(exists(card_log(c.bdf)));
    EXPECT_EQ(file_lines(seltest::k_record), strings{recorded("clear port statistics -c " + c.uuid)});
}

// The replay as card selection runs it, in tarvok-like processes against the
// emulated cards.
class ReplayOnSelection : public ::testing::Test {
  protected:
    // The emulator is reset to three cards, and each card's UUID is derived from its serial.
    void SetUp() override {
        emu::reset();
        seltest::dirs_reset();
        cards = emu::cards();
        ASSERT_EQ(cards.size(), 3u);
        for (const auto& c : cards) uuids.push_back(seltest::card_uuid(c.serial));
    }
    std::vector<emu::card_info> cards;
    strings uuids;
};

TEST_F(ReplayOnSelection, OncePerCardGeneration) {
    file_write(k_cfg, "tarvok clear port statistics\nsudo tarvok update port --pause-type pfc\n");
    const strings both{recorded("clear port statistics -c " + uuids[0]),
                       recorded("update port --pause-type pfc -c " + uuids[0])};
    auto r = seltest::probe({"-c", uuids[0]});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(file_lines(seltest::k_record), both);
    // The probe prints "card <uuid> <bdf> <generation>\n". The text after the last blank is
    // therefore the generation with its newline, which is what the state file holds.
    const std::string gen = r.out.substr(r.out.rfind(' ') + 1);
    EXPECT_EQ(file_read(state_file(cards[0].bdf)), gen);
    EXPECT_FALSE(exists(lock_file(cards[0].bdf)));

    // The record is removed so the next run can be checked for running nothing at all. Card 0's
    // generation is unchanged, so it is not replayed.
    remove(seltest::k_record.c_str());
    r = seltest::probe({"-c", uuids[0]});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(exists(seltest::k_record));

    // Changing card 0's generation in the emulator makes the same selection replay both lines
    // again and store the new generation.
    emu::ctl("set 0 generation_id 0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0");
    r = seltest::probe({"-c", uuids[0]});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(file_lines(seltest::k_record), both);
    EXPECT_EQ(file_read(state_file(cards[0].bdf)), "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0\n");

    // All cards: only the two never replayed.
    remove(seltest::k_record.c_str());
    // Card 0 already matches its stored generation, so only cards 1 and 2 run. That gives two
    // lines each, with each card's first line at indexes 0 and 2.
    r = seltest::probe({});
    ASSERT_EQ(r.status, 0) << r.err;
    strings lines = file_lines(seltest::k_record);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], recorded("clear port statistics -c " + uuids[1]));
    EXPECT_EQ(lines[2], recorded("clear port statistics -c " + uuids[2]));
}

TEST_F(ReplayOnSelection, BusyLockSkipsTheCard) {
    file_write(k_cfg, "tarvok clear port statistics\n");
    const std::string bdf = cards[0].bdf;
    ASSERT_EQ(system(("mkdir -p " + card_dir(bdf)).c_str()), 0);
    testsupport::lock_holder_s holder;
    // Another process holds the card's replay lock for the rest of the test.
    holder.start(bdf, lock_file(bdf));

    auto r = seltest::probe({"-c", uuids[0]});
    // The card log holds two errors: the replay's, naming UUID and BDF, and the lock taker's,
    // naming the BDF only.
    EXPECT_EQ(r.status, 0) << r.err;  // the replay never fails the selection
    EXPECT_FALSE(exists(seltest::k_record));
    EXPECT_FALSE(exists(state_file(bdf)));
    std::string log = file_read(card_log(bdf));
    EXPECT_NE(log.find("NIC " + uuids[0] + " (" + bdf + ") : ERROR - Failed to take a lock " + lock_file(bdf) + "\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("NIC (" + bdf + ") : ERROR - Failed to acquire lock " + lock_file(bdf) +
                       ", another instance might be running for card " + bdf + "\n"),
              std::string::npos)
        << log;

    // Once the holder releases, the lock file is gone and the next selection replays the card.
    holder.release();
    EXPECT_FALSE(exists(lock_file(bdf)));
    r = seltest::probe({"-c", uuids[0]});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(file_lines(seltest::k_record), strings{recorded("clear port statistics -c " + uuids[0])});
}

TEST_F(ReplayOnSelection, NestedTarvokSkipsItsOwnReplay) {
    file_write(k_cfg, "tarvok nested\n");
    auto r = seltest::probe({"-c", uuids[1]});
    ASSERT_EQ(r.status, 0) << r.err;
    // One run: the nested selection found the lock held and did not replay.
    EXPECT_EQ(file_lines(seltest::k_record), strings{recorded("nested -c " + uuids[1])});
    EXPECT_NE(file_read(card_log(cards[1].bdf))
                  .find("NIC (" + cards[1].bdf + ") : DEBUG - Restore default configuration already in progress, "
                                                 "ignore ...\n"),
              std::string::npos);
    EXPECT_TRUE(exists(state_file(cards[1].bdf)));
    EXPECT_FALSE(exists(lock_file(cards[1].bdf)));
}

}  // namespace
