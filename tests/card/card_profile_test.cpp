// show card profile, and update card profile with its worker, against the
// emulator: packages written by mkfwpkg, profiles stored in a card's folder.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "api/jvx_state.h"
#include "app/runtime/card_lock.h"
#include "cardmsg/jvx_flash_msg.h"
#include "commands/card/show_card_profile.h"
#include "commands/card/update_card_profile.h"
#include "tests/card/card_test_util.h"
#include "tests/support/lock_holder.h"

namespace {

using cardtest::CardCmd;

const std::string k_dir = "/tmp/card_profile_test";

std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) n++;
    return n;
}

std::string stars() { return std::string(80, '*') + "\n\n"; }

std::string line(const char* label, const std::string& value) {
    char buf[256];
    snprintf(buf, sizeof(buf), "%-30s : %s\n", label, value.c_str());
    return buf;
}

std::string port_lines(unsigned port, const char* mode) {
    char buf[256];
    snprintf(buf, sizeof(buf), "%2s%-28s : %u\n%4s%-26s : %s\n", "", "Port", port, "", "Breakout mode", mode);
    return buf;
}

class CardProfile : public CardCmd {
  protected:
    void SetUp() override {
        CardCmd::SetUp();
        std::string dirs = "rm -rf " + k_dir + " && mkdir -p " + k_dir;
        for (const auto& c : cards) dirs += " && rm -rf '" + card_dir(c.index) + "' && mkdir -p '" + card_dir(c.index) + "'";
        ASSERT_EQ(system(dirs.c_str()), 0);
    }
    std::string card_dir(int i) { return jvx_conf_dir() + "/" + cards[i].bdf + "/"; }
    void card_file(int i, const std::string& name, const std::string& text) {
        std::ofstream(card_dir(i) + name) << text;
    }
    std::string package() { return testsupport::fwpkg_make(k_dir + "/fw.tar"); }
};

const char* k_two_profiles =
    R"({"profile": [{"name": "A", "description": "first", "device_config": "dc/a.bin"},
                    {"name": "B", "description": "second", "device_config": "dc/b.bin",
                     "port": [{"port": 1, "breakout_mode": "2x400g-4"}, {"port": 2, "breakout_mode": "4x100g-1"}]}]})";

// --- show card profile ---

TEST_F(CardProfile, ImageProfiles) {
    const std::string pkg = package();
    auto r = tarvok({"show", "card", "profile", "--image", pkg, "-j"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "{\n"
              "    \"profile\": [\n"
              "        {\n"
              "            \"name\": \"default\",\n"
              "            \"description\": \"default profile\",\n"
              "            \"device_config\": \"device_config\\/0.bin\",\n"
              "            \"port\": [\n"
              "                {\n"
              "                    \"port\": \"1\",\n"
              "                    \"breakout_mode\": \"none\"\n"
              "                }\n"
              "            ]\n"
              "        }\n"
              "    ]\n"
              "}\n\n");
    EXPECT_EQ(emu::ctl("log"), "");

    // --all changes nothing for a package.
    r = tarvok({"show", "card", "profile", "--image", pkg, "--all"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n" + line("Profile name", "default") + line("Description", "default profile") +
                         line("Device config", "device_config/0.bin") + "Port profile : \n" + port_lines(1, "none") +
                         stars());
}

TEST_F(CardProfile, ImageArgumentChecks) {
    const std::string pkg = package();
    struct case_s {
        std::vector<std::string> args;
        std::string err;
    };
    const case_s cases[] = {
        {{"--image", pkg, "-c", uuid(0)}, "ERROR - \"--card\" or \"--bdf\" flags are not allowed with \"--image\" flag\n"},
        {{"--image", pkg, "-b", cards[0].bdf}, "ERROR - \"--card\" or \"--bdf\" flags are not allowed with \"--image\" flag\n"},
        {{"--image", k_dir + "/none.tar"}, "ERROR - Image " + k_dir + "/none.tar doesnt exist or not accessible\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"show", "card", "profile"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = tarvok(args);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
}

// Card A keeps two profiles and is configured to run B: the active one, or
// with --all both.
TEST_F(CardProfile, CardProfiles) {
    card_file(0, "card_profile.json", k_two_profiles);
    card_file(0, "card.conf", R"({"card-profile": "B"})");
    const std::string head = line("Id", uuid(0)) + std::string(80, '-') + "\n";
    const std::string a = line("Profile name", "A") + line("Description", "first") + line("Device config", "dc/a.bin") + stars();
    const std::string b = line("Profile name", "B") + line("Description", "second") + line("Device config", "dc/b.bin") +
                          "Port profile : \n" + port_lines(1, "2x400G-4") + port_lines(2, "4x100g-1") + stars();
    auto r = tarvok({"show", "card", "profile", "-c", uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n" + head + b);
    r = tarvok({"show", "card", "profile", "-c", uuid(0), "--all"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n" + head + a + b);

    r = tarvok({"show", "card", "profile", "-c", uuid(0), "-a", "-j"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("    \"nic\": [\n        {\n            \"id\": \"" + uuid(0) + "\",\n            \"profile\": [\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\"device_config\": \"dc\\/a.bin\",\n                    \"port\": \"\"\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\"port\": \"2\",\n                            \"breakout_mode\": \"4x100g-1\"\n"),
              std::string::npos)
        << r.out;
}

// A card whose stored file does not parse fails alone; with JSON and every
// card failing there is no document at all.
TEST_F(CardProfile, FailedCardLeavesTheOthers) {
    card_file(1, "card_profile.json", R"({"profile": [{"name": "default", "port": [{"port": 0, "breakout_mode": "none"}]}]})");
    auto r = tarvok({"show", "card", "profile"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err.rfind(prefix(1) + "ERROR - ", 0), 0u) << r.err;
    EXPECT_EQ(r.out.rfind("\n\n" + line("Id", uuid(0)), 0), 0u) << r.out;
    EXPECT_EQ(r.out.find(uuid(1)), std::string::npos) << r.out;

    r = tarvok({"show", "card", "profile", "-c", uuid(1), "-j"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "\n\n");
}

// --- update card profile ---

using UpdateProfile = CardProfile;

// Each check fails before any card is asked; the first failing one speaks.
TEST_F(UpdateProfile, ArgumentChecks) {
    const std::string log = k_dir + "/update.log";
    struct case_s {
        std::vector<std::string> args;
        std::string err;
        bool help;
    };
    const case_s cases[] = {
        {{"-i", k_dir + "/none.tar"}, "ERROR - Image " + k_dir + "/none.tar doesnt exist or not accessible\n", false},
        {{"-c", uuid(0)}, "ERROR - \"--profile\" flag is required\n", true},
        {{"-p", "P1", "-l", log, "-c", "nocard"}, "ERROR - Invalid UUID \"nocard\"\n", false},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"update", "card", "profile"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = tarvok(args);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, c.err);
        if (c.help) {
            EXPECT_NE(r.out.find("--profile, -p <profile-name>"), std::string::npos) << r.out;
        } else {
            EXPECT_EQ(r.out, "");
        }
    }
    // The log file was opened (created empty) before the selection failed.
    struct stat st;
    ASSERT_EQ(stat(log.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(emu::ctl("log"), "");

    // A link in the log file's place is refused; its target stays as it was.
    const std::string target = k_dir + "/target", link = k_dir + "/link.log";
    std::ofstream(target) << "keep";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    auto r = tarvok({"update", "card", "profile", "-p", "P1", "-l", link});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "ERROR - Failed to open log file " + link + ", doesn't exist or not accessible\n");
    EXPECT_EQ(slurp(target), "keep");
}

// The worker on a card whose lock another program holds: the lock's result
// and text, finished at once, no time, and nothing sent to the card's
// firmware service.
TEST_F(UpdateProfile, WorkerWithTheLockHeldElsewhere) {
    const std::string& bdf = cards[0].bdf;
    testsupport::lock_holder_s holder;
    holder.start(bdf, card_lock_file(bdf));
    emu::ctl("log clear");
    card_profile_update_ctxt_s c;
    c.handle = {uuid(0), bdf};
    c.request.handle = c.handle;
    c.request.profile_name = "P1";
    handle_card_profile_update_cb(c);
    holder.release();
    EXPECT_EQ(c.status, -1);
    EXPECT_EQ(c.error, "NIC (" + bdf + ") : ERROR - Failed to acquire lock " + card_lock_file(bdf) +
                           ", another instance might be running for card " + bdf + "\n");
    EXPECT_TRUE(c.done);
    EXPECT_EQ(c.elapsed, "");
    EXPECT_EQ(c.response.stage.get(), "");
    EXPECT_EQ(count_of(emu::ctl("log 0"), " ep=12 "), 0u);
}

// The same through the command: the card's row ends at once as "Unknown
// termination", the other card is updated, and the lock's text is listed.
TEST_F(UpdateProfile, LockedCardFailsAlone) {
    const std::string& bdf = cards[1].bdf;
    testsupport::lock_holder_s holder;
    holder.start(bdf, card_lock_file(bdf));
    set(0, "fw_running", "3");  // on its gold firmware: only activated, no reset
    auto r = tarvok({"update", "card", "profile", "-p", "default"});
    holder.release();
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.out.find(uuid(1) + std::string(4, ' ') + std::string(24, ' ') + "Unknown termination"), std::string::npos)
        << r.out;
    const std::string report = "\n" + prefix(0) + "Successful\n" + prefix(1) + "Unsuccessful\n\n\n";
    EXPECT_EQ(r.out.substr(r.out.size() - std::min(r.out.size(), report.size())), report) << r.out;
    EXPECT_EQ(r.err, "NIC (" + bdf + ") : ERROR - Failed to acquire lock " + card_lock_file(bdf) +
                         ", another instance might be running for card " + bdf + "\n");
}

// A card on its gold firmware, without a package, is only activated. The
// table is drawn at least ten times, each frame after the first moving up
// over its row, the last one with the card's time; --quiet writes none of it.
TEST_F(UpdateProfile, TableLogAndQuiet) {
    set(0, "fw_running", "3");
    const std::string log = k_dir + "/update.log";
    auto r = tarvok({"update", "card", "profile", "-p", "default", "-c", uuid(0), "-l", log});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string head = cardtest::dashes(82) + cardtest::fmt("%-40s%-24s%-18s\n", {"Card Id", "Stage", "Status"}) +
                             cardtest::dashes(82);
    EXPECT_EQ(r.out.rfind(head + "\r", 0), 0u) << r.out;
    const size_t frames = count_of(r.out, "\r");
    EXPECT_GE(frames, 10u);
    EXPECT_EQ(count_of(r.out, "\x1b[1A"), frames - 1);
    const std::string last = r.out.substr(r.out.rfind('\r') + 1);
    EXPECT_TRUE(cardtest::like(last, uuid(0) + "    Done" + std::string(20, ' ') + "[##:##.###]       \n\n" +
                                         prefix(0) + "Successful\n\n"))
        << last;
    const std::string logged = slurp(log);
    EXPECT_EQ(logged.rfind(std::string(85, '-') + "\nNIC : " + uuid(0) + "\n", 0), 0u) << logged;
    EXPECT_EQ(logged.substr(logged.size() - 3), "\n\n\n");

    r = tarvok({"update", "card", "profile", "-p", "default", "-c", uuid(0), "-q"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n" + prefix(0) + "Successful\n\n");
}

// A card that stops answering its flash service: every wait on it ends at
// the time-out, not at the worker's later deadline (kept for a reset cycle).
// The card is reported as timed out and its lock file is gone; an update the
// card had started is aborted, and the abort's answer is waited for.
TEST_F(UpdateProfile, TimeOutEndsEveryWait) {
    const std::string pkg = testsupport::fwpkg_make(k_dir + "/fw.tar", testsupport::k_fwpkg_whole);
    struct case_s {
        const char* what;
        std::string fault;
        size_t aborts;
    } cases[] = {
        {"silent flash service", "fault add 0 12 * noreply", 0},
        {"silent erase", emu::fault(0, k_fwupdate_flash_erase_hash_msg, "noreply"), 1},
    };
    const std::string log = k_dir + "/timed_out.log";
    const std::string grace = "Timed out, waiting up to 5 seconds for the card to abort the update";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        emu::reset();
        emu::ctl(c.fault);
        const auto start = std::chrono::steady_clock::now();
        // Bounded from outside: a wait that outlives the time-out shows as a kill.
        auto r = testsupport::run({"timeout", "-s", "KILL", "40", testsupport::built("tarvok"), "update", "card",
                                   "profile", "-i", pkg, "-p", "default", "-c", uuid(0), "-q", "-l", log},
                                  {"TARVOK_CMD_TIMEOUT=4"});
        // Well short of the worker's own deadline; loose enough for a loaded
        // machine that starts an instrumented build slowly.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, "\n" + prefix(0) + "Unsuccessful\n\n\n");
        EXPECT_EQ(r.err, prefix(0) + "ERROR - Card profile update timed-out \n");
        const auto& abort = k_fwupdate_abort_operation_msg;
        EXPECT_EQ(sent(0, abort.endpoint, abort.opcode).size(), c.aborts) << emu::ctl("log 0");
        // The abort's own short wait past the time-out is told in the card's log.
        EXPECT_EQ(count_of(slurp(log), grace), c.aborts) << slurp(log);
        struct stat st;
        EXPECT_NE(lstat(card_lock_file(cards[0].bdf).c_str(), &st), 0);
    }
}

TEST(CardProfileNames, BreakoutModes) {
    const char* want[] = {"none",     "2x200G",   "4x100G",   "2x400G-4", "4x200G-2", "8x100G-1",
                          "1x800G-4", "2x400G-2", "4x200G-1", "1x400g-4", "4x100g-1", "unknown"};
    for (uint32_t mode = 0; mode < std::size(want); mode++) EXPECT_STREQ(card_profile_breakout_name(mode), want[mode]);
    EXPECT_STREQ(card_profile_breakout_name(0xffffffff), "unknown");
}

}  // namespace
