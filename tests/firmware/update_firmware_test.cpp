// update firmware and update firmware cpld against the emulator: the command
// line checks, the host tool's path (FWUPDATE_LEGACY) through its stand-in,
// plain images through the devlink stand-in, a card whose lock is held
// elsewhere, and a card that outlives the time-out.
#include <algorithm>
#include <chrono>

#include "app/runtime/card_lock.h"
#include "cardmsg/jvx_flash_msg.h"
#include "tests/firmware/fw_cmd_fixture.h"
#include "tests/support/lock_holder.h"

namespace {

using namespace fwcmdtest;

constexpr char k_note[] = "NOTE: Please run \"tarvok reset card\" for cpld upgrade to take affect";

class UpdateFirmware : public FwCmd {
  protected:
    // A package as far as the command's own checks go: a tar archive.
    std::string tar_image() {
        EXPECT_EQ(system(("cd " + k_dir + " && tar cf p.tar fw.bin").c_str()), 0);
        return k_dir + "/p.tar";
    }
    std::string tool_out(int i, const std::string& what, const std::string& img) const {
        return "Programming " + what + " of " + cards[i].bdf + "\nImage " + img + "\n";
    }
};

// Each refusal speaks before any card or tool is asked; the first failing
// check in order is the one that speaks.
TEST_F(UpdateFirmware, RefusedBeforeAnyCard) {
    const std::string img = image(), pkg = tar_image(), none = k_dir + "/none.bin";
    const std::string link = k_dir + "/link.log", target = k_dir + "/target";
    std::ofstream(target) << "keep";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    // A FIFO nobody reads would hold the command at its open.
    const std::string fifo = k_dir + "/fifo.log";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string open_fail = ", doesn't exist or not accessible\n";
    struct case_s {
        std::vector<std::string> args;
        std::string err;
        bool help;
    };
    const case_s cases[] = {
        {{}, "ERROR - \"--image\" flag is required\n", true},
        {{"-i", none}, "ERROR - Image " + none + " does not exist or not accessible\n", false},
        {{"-i", img, "-f"}, "ERROR - Force option is only applicable to sarnoc and bootloader1 upgrades\n", false},
        // --force with --sarnoc passes, to the next check.
        {{"-i", img, "-f", "--sarnoc", "-a"}, "ERROR - \"--all\" flag can only be used with \"--reset\"\n", false},
        {{"-i", img, "-a"}, "ERROR - \"--all\" flag can only be used with \"--reset\"\n", false},
        {{"-i", pkg, "-g", "-a", "-r"}, "ERROR - Cannot specify both gold-fw and all\n", false},
        {{"-i", img, "-g"}, "ERROR - \"--gold-fw\" flag is not valid for pldmfw\n", true},
        {{"-i", img, "-l", k_dir + "/no/dir/fw.log", "-c", "nocard"},
         "ERROR - Failed to open log file " + k_dir + "/no/dir/fw.log" + open_fail, false},
        {{"-i", img, "-l", link}, "ERROR - Failed to open log file " + link + open_fail, false},
        {{"-i", img, "-l", fifo}, "ERROR - Failed to open log file " + fifo + open_fail, false},
        {{"-i", img, "-l", k_dir}, "ERROR - Failed to open log file " + k_dir + open_fail, false},
        {{"-i", img, "-c", "nocard"}, "ERROR - Invalid UUID \"nocard\"\n", false},
        {{"cpld"}, "ERROR - \"--image\" flag is required\n", true},
        {{"cpld", "-i", none}, "ERROR - Image " + none + " doesnt exist or not accessible\n", false},
        {{"cpld", "-i", img, "--bdf", cards[0].bdf}, "Error : Unknown flag: bdf\n", true},
        // The CPLD command opens its log file only once the cards are known.
        {{"cpld", "-i", img, "-l", k_dir + "/cpld.log", "-c", "nocard"}, "ERROR - Invalid UUID \"nocard\"\n", false},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"update", "firmware"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(testing::PrintToString(args));
        auto r = tarvok(args, {"FWUPDATE_LEGACY=1"});
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, c.err);
        if (c.help) {
            EXPECT_NE(r.out.find("--image, -i <firmware-path>"), std::string::npos) << r.out;
        } else {
            EXPECT_EQ(r.out, "");
        }
    }
    EXPECT_EQ(emu::ctl("log"), "");
    EXPECT_TRUE(tool_calls().empty());
    EXPECT_EQ(slurp(target), "keep");
    EXPECT_NE(access((k_dir + "/cpld.log").c_str(), F_OK), 0);
}

// The host tool per card, the image as one argument (no shell ever sees
// it); no table is drawn, yet every card is waited for. A card whose tool
// fails is "Unsuccessful" with the tool's output, as it stands, as its
// error, and the tool's exit code is the command's result.
TEST_F(UpdateFirmware, LegacyTool) {
    const std::string img = k_dir + "/img %s v1;touch x";
    std::ofstream(img) << "image";
    const std::string log = k_dir + "/fw.log";
    set(1, "kelvast_exit", "1");
    ASSERT_EQ(chdir(k_dir.c_str()), 0);
    auto r = tarvok({"update", "firmware", "-i", img, "-l", log}, {"FWUPDATE_LEGACY="});
    ASSERT_EQ(chdir("/"), 0);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, report("Successful", "Unsuccessful") + "\n");
    EXPECT_EQ(r.err, prefix(1) + tool_out(1, "all", img));
    EXPECT_NE(access((k_dir + "/x").c_str(), F_OK), 0);
    auto calls = tool_calls();
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls, (std::vector<std::string>{"kelvast -p " + img + " -B " + cards[0].bdf,
                                               "kelvast -p " + img + " -B " + cards[1].bdf}));
    // Each piece of output as it came, then every card's whole output.
    const std::string logged = slurp(log);
    EXPECT_NE(logged.find(uuid(0) + ":-  Programming all of " + cards[0].bdf + "\n"), std::string::npos) << logged;
    const std::string blocks = std::string(85, '-') + "\nNIC : " + uuid(0) + "\n" + tool_out(0, "all", img) +
                               "\n\n\n" + std::string(85, '-') + "\nNIC : " + uuid(1) + "\n" +
                               tool_out(1, "all", img) + "\n\n\n";
    ASSERT_GE(logged.size(), blocks.size());
    EXPECT_EQ(logged.substr(logged.size() - blocks.size()), blocks);
}

// Which image the tool is told to write; --force, --reset and --all are not
// its to know. A tool a signal ends gives its raw wait status; a busy card's
// -1 before a later card's exit code 2 leaves the result at 2.
TEST_F(UpdateFirmware, LegacyToolCallsAndResults) {
    const std::string pkg = tar_image();
    const struct {
        std::vector<std::string> flags;
        std::string call;
    } calls[] = {
        {{}, "kelvast -p " + pkg},
        {{"-g"}, "kelvast -i goldfw -p " + pkg},
        {{"--sarnoc", "-f", "-r"}, "kelvast -i sarnocfw -p " + pkg},
        {{"-a", "-r", "-q"}, "kelvast -p " + pkg},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(c.call);
        unlink(tool_log().c_str());
        std::vector<std::string> args = {"update", "firmware", "-i", pkg, "-c", uuid(0)};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        auto r = tarvok(args, {"FWUPDATE_LEGACY=1"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "\n" + prefix(0) + "Successful\n\n");
        EXPECT_EQ(tool_calls(), std::vector<std::string>{c.call + " -B " + cards[0].bdf});
    }

    set(0, "kelvast_signal", "9");
    auto r = tarvok({"update", "firmware", "-i", pkg, "-c", uuid(0)}, {"FWUPDATE_LEGACY=1"});
    EXPECT_EQ(r.status, 9);
    EXPECT_EQ(r.out, "\n" + prefix(0) + "Unsuccessful\n\n\n");
    EXPECT_EQ(r.err, prefix(0) + tool_out(0, "all", pkg));

    set(0, "kelvast_signal", "0");
    set(1, "kelvast_exit", "2");
    testsupport::lock_holder_s holder;
    holder.start(cards[0].bdf, card_lock_file(cards[0].bdf));
    r = tarvok({"update", "firmware", "-i", pkg}, {"FWUPDATE_LEGACY=1"});
    holder.release();
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, report("Unsuccessful", "Unsuccessful") + "\n");
    EXPECT_EQ(r.err, "NIC (" + cards[0].bdf + ") : ERROR - Failed to acquire lock " + card_lock_file(cards[0].bdf) +
                         ", another instance might be running for card " + cards[0].bdf + "\n" + prefix(1) +
                         tool_out(1, "all", pkg));
}

// A plain image goes to each card through devlink: the table is redrawn in
// place at least ten times, its last frame with both cards done.
TEST_F(UpdateFirmware, PlainImageThroughTheTable) {
    auto r = tarvok({"update", "firmware", "-i", image()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind(header() + "\r", 0), 0u) << r.out;
    const auto f = frames(r.out);
    ASSERT_GE(f.size(), 10u);
    EXPECT_EQ(count_of(r.out, "\x1b[1A"), 2 * (f.size() - 1));
    EXPECT_TRUE(cardtest::like(f.back(), row(uuid(0), "Done", "100% [##:##.###]") +
                                             row(uuid(1), "Done", "100% [##:##.###]") +
                                             report("Successful", "Successful")))
        << f.back();
    EXPECT_EQ(r.err, "");

    r = tarvok({"update", "firmware", "-i", image(), "-q"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, report("Successful", "Successful"));
}

// A card whose lock another program holds ends at once, without a time of
// its own: the firmware update shows the short form, the CPLD update the
// brackets.
TEST_F(UpdateFirmware, LockedCard) {
    const std::string& bdf = cards[0].bdf;
    const struct {
        std::vector<std::string> words;
        std::string progress;
        std::string tail;
    } cases[] = {
        {{"update", "firmware"}, "0%", ""},
        {{"update", "firmware", "cpld"}, "0% []", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.progress);
        testsupport::lock_holder_s holder;
        holder.start(bdf, card_lock_file(bdf));
        std::vector<std::string> args = c.words;
        args.insert(args.end(), {"-i", image(), "-c", uuid(0)});
        auto r = tarvok(args);
        holder.release();
        EXPECT_EQ(r.status, 255);
        const auto f = frames(r.out);
        ASSERT_FALSE(f.empty()) << r.out;
        EXPECT_EQ(f.back(), row(uuid(0), "", c.progress) + "\n" + prefix(0) + "Unsuccessful\n\n\n");
        EXPECT_EQ(r.err, "NIC (" + bdf + ") : ERROR - Failed to acquire lock " + card_lock_file(bdf) +
                             ", another instance might be running for card " + bdf + "\n");
    }
}

// Past the time-out the card is marked: its waits on the card end at once,
// and the card is still told to leave its update, whose answer gets a short
// wait of its own. The row keeps its spinner until the worker has ended, and
// the card is reported timed out.
TEST_F(UpdateFirmware, TimedOutCardSpinsUntilItsWorkerEnds) {
    const std::string pkg = testsupport::fwpkg_make(k_dir + "/full.tar", testsupport::k_fwpkg_whole);
    const std::string log = k_dir + "/fw.log";
    // The erase never answers, so the card's update is under way at the
    // time-out whatever the machine's speed; its abort answers 3 s later.
    emu::ctl(emu::fault(0, k_fwupdate_flash_erase_hash_msg, "noreply"));
    emu::ctl(emu::fault(0, k_fwupdate_abort_operation_msg, "delay 3000"));
    auto r = tarvok({"update", "firmware", "-i", pkg, "-c", uuid(0), "-l", log}, {"TARVOK_CMD_TIMEOUT=4"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, prefix(0) + "ERROR - Firmware update timed-out \n");
    const auto f = frames(r.out);
    ASSERT_GT(f.size(), 50u) << r.out;
    // Past the time-out, while the abort's answer is awaited, the row spins.
    std::string progress = f[45].substr(76, 18);
    progress.erase(progress.find_last_not_of(' ') + 1);
    ASSERT_FALSE(progress.empty()) << f[45];
    EXPECT_NE(std::string("/-\\|").find(progress.back()), std::string::npos) << f[45];
    EXPECT_TRUE(cardtest::like(f.back(), uuid(0) + "*% [##:##.###]*\n\n" + prefix(0) + "Unsuccessful\n\n\n")) << f.back();
    const auto& abort = k_fwupdate_abort_operation_msg;
    EXPECT_EQ(sent(0, abort.endpoint, abort.opcode).size(), 1u) << emu::ctl("log 0");
    EXPECT_NE(slurp(log).find("Timed out, waiting up to 5 seconds for the card to abort the update"),
              std::string::npos)
        << slurp(log);
}

// A card whose flash service falls silent: every wait on it ends at the
// time-out, not a clean-up grace (minutes) after it.
TEST_F(UpdateFirmware, SilentFlashServiceEndsAtTheTimeOut) {
    const std::string pkg = testsupport::fwpkg_make(k_dir + "/full.tar", testsupport::k_fwpkg_whole);
    emu::ctl("fault add 0 " + std::to_string(k_fwupdate_card_info_get_msg.endpoint) + " * noreply");
    const auto start = std::chrono::steady_clock::now();
    // Bounded from outside: a wait that outlives the time-out shows as a kill.
    auto r = testsupport::run({"timeout", "-s", "KILL", "40", testsupport::built("tarvok"), "update", "firmware",
                               "-i", pkg, "-c", uuid(0), "-q"},
                              {"TARVOK_CMD_TIMEOUT=4"});
    // Well short of the grace; loose enough for a loaded machine that starts
    // an instrumented build slowly.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "\n" + prefix(0) + "Unsuccessful\n\n\n");
    EXPECT_EQ(r.err, prefix(0) + "ERROR - Firmware update timed-out \n");
}

// The CPLD through the host tool: exit code 2 is a card already at the
// latest version, which counts as a success for the note; the note has no
// line of its own after it. With every card failing there is no note.
TEST_F(UpdateFirmware, CpldLegacyTool) {
    const std::string img = image();
    const struct {
        const char* exit0;
        const char* exit1;
        int status;
        std::string out;
    } cases[] = {
        {"2", "0", 0,
         "\n" + prefix(0) + "Already at latest version\n" + prefix(1) + "Successful\n\n" + k_note + "\n"},
        {"2", "3", 3,
         "\n" + prefix(0) + "Already at latest version\n" + prefix(1) + "Unsuccessful\n\n" + k_note + "\n"},
        {"3", "1", 1, "\n" + prefix(0) + "Unsuccessful\n" + prefix(1) + "Unsuccessful\n\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        unlink(tool_log().c_str());
        set(0, "kelvast_exit", c.exit0);
        set(1, "kelvast_exit", c.exit1);
        auto r = tarvok({"update", "firmware", "cpld", "-i", img}, {"FWUPDATE_LEGACY=1", "VELNOR_CPLD_FORCE_UPDATE="});
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
        auto calls = tool_calls();
        std::sort(calls.begin(), calls.end());
        EXPECT_EQ(calls, (std::vector<std::string>{"kelvast -p " + img + " -B " + cards[0].bdf + " -i cpld -R",
                                                   "kelvast -p " + img + " -B " + cards[1].bdf + " -i cpld -R"}));
    }
}

// The CPLD image through devlink, with the table; the note follows.
TEST_F(UpdateFirmware, CpldThroughTheTable) {
    auto r = tarvok({"update", "firmware", "cpld", "-i", image(), "-c", uuid(1)});
    EXPECT_EQ(r.status, 0) << r.err;
    const auto f = frames(r.out);
    ASSERT_GE(f.size(), 10u) << r.out;
    EXPECT_TRUE(cardtest::like(f.back(), row(uuid(1), "Done", "100% [##:##.###]") + "\n" + prefix(1) +
                                             "Successful\n\n" + k_note + "\n"))
        << f.back();
}

// --gold writes the image, through the engine, into the card's recovery CPLD
// partition; the note follows.
TEST_F(UpdateFirmware, CpldGoldIntoTheRecoveryPartition) {
    const std::string img = k_dir + "/gold.bin";
    std::ofstream(img) << std::string(64, '\x5a');
    auto r = tarvok({"update", "firmware", "cpld", "-i", img, "-g", "-c", uuid(1), "-q"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n" + prefix(1) + "Successful\n\n" + k_note + "\n");
    const std::string held = emu::ctl("get 1 flash_" + std::to_string(FLASH_PARTITION_FPGA_GOLD_CFG));
    EXPECT_EQ(held.rfind("verified 64 ", 0), 0u) << held;
    EXPECT_EQ(emu::ctl("get 0 flash_" + std::to_string(FLASH_PARTITION_FPGA_GOLD_CFG)).rfind("verified", 0),
              std::string::npos);
}

}  // namespace
