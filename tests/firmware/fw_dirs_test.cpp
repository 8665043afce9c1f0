// Where the firmware commands write, and what they read, against the
// emulator: a link, a FIFO or a directory not root's alone planted at the
// operational directory or at any directory made under it (the card's, the
// firmware work area and its log directory) is refused before anything is
// written there, and a victim directory beside them keeps what it held.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "tests/firmware/fw_cmd_fixture.h"
#include "tests/support/planted.h"

namespace {

using namespace fwcmdtest;
using namespace testsupport;  // plant_e, tree_listing, run_result
namespace fs = std::filesystem;

const std::string k_oper = "/tmp/velnor";  // the default operational directory, as tarvok names it: "/tmp/velnor/"
const std::string k_victim = "/tmp/fw_dirs_victim";

class FwDirs : public FwCmd {
  protected:
    void SetUp() override {
        FwCmd::SetUp();
        ASSERT_EQ(system(("rm -rf " + k_oper + " " + k_victim + " && mkdir -p " + k_victim).c_str()), 0);
        std::ofstream(k_victim + "/MANIFEST") << "victim's";
        std::ofstream(k_victim + "/upgrade_card_info.txt") << "victim's";
        before_ = tree_listing(k_victim);
    }
    void TearDown() override {
        EXPECT_EQ(tree_listing(k_victim), before_);
        ASSERT_EQ(system(("rm -rf " + k_oper).c_str()), 0);
    }

    // A fresh operational directory with how planted at path, its parents
    // made as tarvok makes them.
    static void plant(const std::string& path, plant_e how) {
        ASSERT_EQ(system(("rm -rf " + k_oper + " && mkdir -p " + fs::path(path).parent_path().string()).c_str()), 0);
        testsupport::plant(path, how, k_victim);
    }

    // tarvok, ended after 60 seconds if it hangs (status 124).
    run_result bounded(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"timeout", "60", testsupport::built("tarvok")};
        argv.insert(argv.end(), args.begin(), args.end());
        return testsupport::run(argv);
    }

    std::set<std::string> before_;
};

// The line that refuses the directory shown (as the commands name it).
std::string refusal(const std::string& shown, plant_e how) {
    switch (how) {
        case PLANT_LINK: return "ERROR - Directory " + shown + " is a symbolic link, refused\n";
        case PLANT_FIFO: return "Failed to create directory " + shown + ", err - File exists\n";
        default: return "ERROR - Directory " + shown + " is not owned by root or writable by others, refused\n";
    }
}

const std::pair<plant_e, const char*> k_plants[] = {
    {PLANT_LINK, "link to the victim"},
    {PLANT_FIFO, "FIFO"},
    {PLANT_FOREIGN, "another user's directory"},
    {PLANT_WORLD, "mode 0777"},
};

// The operational directory itself: refused at start, before any card is
// asked, by every command.
TEST_F(FwDirs, OperationalDirectoryPlanted) {
    for (const auto& [how, name] : k_plants) {
        SCOPED_TRACE(name);
        plant(k_oper, how);
        std::vector<std::vector<std::string>> commands = {{"update", "firmware", "-i", image(), "-b", cards[0].bdf}};
        if (how == PLANT_LINK) commands.push_back({"show", "card"});
        for (const auto& args : commands) {
            SCOPED_TRACE(args[0] + " " + args[1]);
            const run_result r = bounded(args);
            EXPECT_EQ(r.status, 255);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, refusal(k_oper + "/", how) + "ERROR - Failed to initialize JVX, err : Generic error\n");
        }
        EXPECT_EQ(emu::ctl("log 0"), "") << "a card was asked";
    }
}

// The directories made under it for a card, by each command that opens the
// engine's session: the card fails with the line naming the refused path;
// the other card is not held back by a directory of the first's.
TEST_F(FwDirs, CardDirectoriesPlanted) {
    const std::string bdf = cards[0].bdf;
    const std::string both = bdf + "," + cards[1].bdf;
    const std::pair<std::string, std::string> wheres[] = {
        // path, as shown
        {k_oper + "/" + bdf, k_oper + "//" + bdf},
        {k_oper + "/fwupgrade", k_oper + "//fwupgrade"},
        {k_oper + "/fwupgrade/" + bdf, k_oper + "//fwupgrade/" + bdf},
    };
    for (const auto& [path, shown] : wheres) {
        const bool shared = path == k_oper + "/fwupgrade";
        for (const auto& [how, name] : k_plants) {
            SCOPED_TRACE(path + ": " + name);
            std::vector<std::vector<std::string>> commands = {{"update", "firmware", "-i", image(), "-b", both}};
            if (how == PLANT_LINK) {
                commands.push_back({"show", "firmware", "-b", both});
                commands.push_back({"show", "version", "firmware", "-b", both});
            }
            for (const auto& args : commands) {
                SCOPED_TRACE(args[0] + " " + args[1]);
                plant(path, how);
                const run_result r = bounded(args);
                EXPECT_EQ(r.status, 255) << r.out << r.err;
                EXPECT_NE(r.err.find(refusal(shown, how)), std::string::npos) << r.err;
                // show firmware names a failed card by its log file alone.
                if (args[1] == "firmware" && args[0] == "show") continue;
                EXPECT_NE(r.err.find(prefix(0)), std::string::npos) << r.err;
                EXPECT_EQ(r.err.find(prefix(1)) != std::string::npos, shared) << r.err;
            }
        }
    }
}

}  // namespace
