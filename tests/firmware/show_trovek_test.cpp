// show trovek against the emulator with the real trovek and tar: the bundle
// and its report, what each collector run is given, failures of the
// collectors and of the pack, an interrupt, and a card whose collector
// outlives the time-out.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <set>

#include "commands/firmware/show_trovek.h"
#include "tests/card/card_test_util.h"
#include "tests/firmware/fw_cmd_fixture.h"
#include "tests/support/lock_holder.h"
#include "tests/support/planted.h"

namespace {

namespace fs = std::filesystem;
using fwcmdtest::slurp;
using testsupport::run_result;

const std::string k_dir = "/tmp/rvk_cmd_test";
const std::string k_conf = k_dir + "/conf";
const std::string k_wrap = k_dir + "/bin";
const std::string k_calls = k_dir + "/calls.log";
const std::string k_oper = "/tmp/velnor/";

void write(const std::string& path, const std::string& text, bool exec = false) {
    std::ofstream(path) << text;
    if (exec) chmod(path.c_str(), 0755);
}

// One task; the collector refuses two of one name across its files.
std::string cmd_file(const std::string& task, const std::string& name = "base") {
    return R"({ "tasks": [ { "cmd": ")" + task + R"(", "name": ")" + name + R"(" } ], "cores": [], "logs": [] })";
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> v;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) v.push_back(line);
    return v;
}

class ShowTrovek : public cardtest::CardCmd {
  protected:
    void SetUp() override {
        CardCmd::SetUp();
        ASSERT_EQ(system(("rm -rf " + k_dir + " && mkdir -p " + k_conf + " " + k_wrap).c_str()), 0);
        write(k_conf + "/trovek_base.json", cmd_file("echo base"));
        write(k_conf + "/trovek_pipeline.json", cmd_file("echo pipeline", "pipeline"));
        write(k_conf + "/trovek_host.json", cmd_file("echo host", "host"));
        // Records each collector run (its words and what it was given in
        // its environment) in one write, then runs the real one.
        write(k_wrap + "/trovek",
              "#!/bin/sh\n"
              "line=\"$*|HYVO_BDF=${HYVO_BDF-unset}|FIRMWARE=${FIRMWARE-unset}|PAL_RESDEV_BDF=${PAL_RESDEV_BDF-unset}\"\n"
              "printf '%s\\n' \"$line\" >> " + k_calls + "\n"
              "exec " + testsupport::built("trovek") + " \"$@\"\n",
              true);
    }

    // tarvok show trovek FLAGS run in dir (relative out-dirs are taken from
    // there), with the test's command files and the recording trovek.
    run_result show_trovek(const std::vector<std::string>& flags, const std::vector<std::string>& env = {},
                           const std::string& dir = k_dir) {
        std::vector<std::string> argv = {"sh", "-c", "cd \"$0\" && exec \"$@\"", dir,
                                         testsupport::built("tarvok"), "show", "trovek"};
        argv.insert(argv.end(), flags.begin(), flags.end());
        std::vector<std::string> all = {"CONFIG_PATH=" + k_conf, "PATH=" + k_wrap + ":" + getenv("PATH")};
        all.insert(all.end(), env.begin(), env.end());
        return testsupport::run(argv, all);
    }

    std::string dashed(int i) const {
        std::string s = cards[i].bdf;
        std::replace(s.begin(), s.end(), ':', '-');
        return s;
    }
    std::string card_sub(int i) const { return "rvk_nic_" + uuid(i) + "_" + dashed(i) + "/"; }

    // The time stamp of the bundle the output names under parent, or "".
    static std::string stamp_of(const std::string& out, const std::string& parent) {
        const std::string head = "Trovek output file " + parent + "/rvk_";
        const size_t at = out.find(head);
        if (at == std::string::npos) return "";
        const size_t end = out.find(".tar.gz\n", at);
        return end == std::string::npos ? "" : out.substr(at + head.size(), end - at - head.size());
    }

    static std::string host_name() {
        char h[256] = {};
        gethostname(h, sizeof(h) - 1);
        return h;
    }

    static std::set<std::string> members(const std::string& bundle) {
        run_result r = testsupport::run({"tar", "tzf", bundle});
        EXPECT_EQ(r.status, 0) << r.err;
        auto v = lines_of(r.out);
        return {v.begin(), v.end()};
    }
};

TEST_F(ShowTrovek, OutDirIsRequired) {
    run_result r = tarvok({"show", "trovek"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "ERROR - Specify required flag \"--out-dir\"\n");
}

// The whole collection: a relative out-dir, the report, the bundle's
// members, the collection directory gone, what each collector was given.
TEST_F(ShowTrovek, BundleOfTheHostAndEveryCard) {
    run_result r = show_trovek({"-o", "out dir"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string parent = k_dir + "/out dir/velnor/";
    const std::string stamp = stamp_of(r.out, parent);
    // ctime's fields: "Mon_Dec_14_19-31-33_2026", a day below 10 with "__".
    ASSERT_TRUE(cardtest::like(stamp, "*_*_*#_##-##-##_####") && stamp.size() == 24) << r.out;
    EXPECT_EQ(r.out, cardtest::fmt("\n%-55s : %s\n", {"Host", "Successful"}) + prefix(0) + "Successful\n" +
                         prefix(1) + "Successful\n\nTrovek output file " + parent + "/rvk_" + stamp + ".tar.gz\n");

    const std::string host_bundle = "rvk_host_" + host_name() + "_" + stamp + ".tar.gz";
    std::set<std::string> want = {"./", "./log/", "./log/rvk_host.log", "./" + host_bundle};
    for (int i = 0; i < 2; i++) {
        want.insert({"./" + card_sub(i), "./" + card_sub(i) + "log/", "./" + card_sub(i) + "log/rvk_nic.log",
                     "./" + card_sub(i) + "rvk_nic_" + dashed(i) + "_" + uuid(i) + "_" + stamp + ".tar.gz"});
    }
    EXPECT_EQ(members(parent + "/rvk_" + stamp + ".tar.gz"), want);
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(parent)) left.push_back(e.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"rvk_" + stamp + ".tar.gz"});
    for (const char* lock : {"tarvok_rvk.lock", "tarvok_rvk_"}) {
        for (const auto& e : fs::directory_iterator(k_oper)) {
            EXPECT_EQ(e.path().filename().string().rfind(lock, 0), std::string::npos) << e.path();
        }
    }

    const std::string coll = parent + "rvk_" + host_name() + "_" + stamp + "/";
    std::set<std::string> calls;
    for (const auto& l : lines_of(slurp(k_calls))) calls.insert(l);
    std::set<std::string> want_calls = {"-b " + cards[0].bdf + " -r -C " + k_conf + "/trovek_host.json -d " + coll +
                                        " -o " + host_bundle + "|HYVO_BDF=unset|FIRMWARE=unset|PAL_RESDEV_BDF=unset"};
    for (int i = 0; i < 2; i++) {
        want_calls.insert("-b " + cards[i].bdf + " -r -C " + k_conf + "/trovek_base.json," + k_conf +
                          "/trovek_pipeline.json -d " + coll + card_sub(i) + " -o rvk_nic_" + dashed(i) + "_" +
                          uuid(i) + "_" + stamp + ".tar.gz|HYVO_BDF=" + cards[i].bdf +
                          "|FIRMWARE=A|PAL_RESDEV_BDF=" + cards[i].rsc.substr(5));
    }
    EXPECT_EQ(calls, want_calls);
}

// --detail makes the card runs verbose and leaves the host's alone; a
// selected card's run and the host's, which names the first selected card.
TEST_F(ShowTrovek, DetailAndASelectedCard) {
    run_result r = show_trovek({"-d", "-b", cards[1].bdf, "-o", k_dir + "/o"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(prefix(1) + "Successful\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(prefix(0)), std::string::npos) << r.out;
    const auto calls = lines_of(slurp(k_calls));
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].rfind("-b " + cards[1].bdf + " -r -v -C " + k_conf + "/trovek_base.json,", 0), 0u) << calls[0];
    EXPECT_EQ(calls[1].rfind("-b " + cards[1].bdf + " -r -C " + k_conf + "/trovek_host.json -d ", 0), 0u) << calls[1];
}

// Only a run of every card takes the host-wide lock; a card whose bundle
// lock is held elsewhere fails alone, with the lock's text.
TEST_F(ShowTrovek, BundleLocks) {
    const std::string host_lock = k_oper + "tarvok_rvk.lock";
    const std::string card_lock = k_oper + "tarvok_rvk_" + cards[0].bdf + ".lock";
    testsupport::lock_holder_s host;
    host.start("", host_lock);
    run_result r = show_trovek({"-o", k_dir + "/o"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Failed to acquire lock " + host_lock + ", another instance might be running for card \n");
    EXPECT_FALSE(fs::exists(k_calls));

    testsupport::lock_holder_s card;
    card.start(cards[0].bdf, card_lock);
    r = show_trovek({"-o", k_dir + "/o", "-b", cards[0].bdf + "," + cards[1].bdf});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, prefix(0).substr(0, 4) + "(" + cards[0].bdf + ") : ERROR - Failed to acquire lock " + card_lock +
                         ", another instance might be running for card " + cards[0].bdf + "\n");
    EXPECT_NE(r.out.find(prefix(0) + "Unsuccessful\n" + prefix(1) + "Successful\n"), std::string::npos) << r.out;
    card.release();
    host.release();
}

// A collector that fails makes its card Unsuccessful with its exit code as
// the result, its log in the bundle; an out-dir is a name, never shell text.
TEST_F(ShowTrovek, CollectorFailureAndAnOutDirOfShellText) {
    write(k_conf + "/trovek_base.json", "{ \"tasks\": [ \n");
    run_result r = show_trovek({"--out-dir", "a;touch x"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out.find(cardtest::fmt("\n%-55s : %s\n", {"Host", "Successful"}) + prefix(0) + "Unsuccessful\n" +
                         prefix(1) + "Unsuccessful\n\nTrovek output file " + k_dir + "/a;touch x/velnor//rvk_"),
              0u)
        << r.out;
    EXPECT_FALSE(fs::exists(k_dir + "/x"));
    EXPECT_FALSE(fs::exists(k_dir + "/a"));
}

// A pack that fails fails the command and keeps what it was to pack; no
// half-made bundle is left.
TEST_F(ShowTrovek, FailedPackKeepsTheCollection) {
    write(k_wrap + "/tar",
          "#!/bin/sh\n[ \"$1\" = -cvzf ] && { echo 'tar: no space' >&2; exit 2; }\nexec /usr/bin/tar \"$@\"\n", true);
    run_result r = show_trovek({"-o", k_dir + "/o"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out.find("Trovek output file"), std::string::npos) << r.out;
    const std::string parent = k_dir + "/o/velnor/";
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(parent)) left.push_back(e.path().filename());
    ASSERT_EQ(left.size(), 1u);
    const std::string coll = parent + left[0] + "/";
    EXPECT_TRUE(fs::exists(coll + "log/rvk_host.log"));
    EXPECT_TRUE(fs::exists(coll + card_sub(0) + "log/rvk_nic.log"));
    EXPECT_NE(r.err.find("tar: no space\nCommand tar -cvzf " + parent + "/rvk_"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" -C " + coll + " . failed, exit status 2\nTrovek collection directory " + coll + " kept\n"),
              std::string::npos)
        << r.err;
}

// Ctrl-C takes away the command's own lock files, never another's, and the
// command goes on to its report and bundle.
TEST_F(ShowTrovek, InterruptRemovesOnlyItsOwnLocks) {
    write(k_conf + "/trovek_base.json", cmd_file("sleep 2"));
    const std::string other = k_oper + "tarvok_card_" + cards[0].bdf + ".lock";
    testsupport::lock_holder_s holder;
    holder.start(cards[0].bdf, other);
    auto run = std::async(std::launch::async, [&] { return show_trovek({"-o", k_dir + "/o"}); });

    const std::vector<std::string> own = {k_oper + "tarvok_rvk.lock", k_oper + "tarvok_rvk_" + cards[0].bdf + ".lock",
                                          k_oper + "tarvok_rvk_" + cards[1].bdf + ".lock"};
    auto all_there = [&] {
        return std::all_of(own.begin(), own.end(), [](const std::string& p) { return fs::exists(p); });
    };
    for (int i = 0; i < 500 && !all_there(); i++) usleep(10000);
    ASSERT_TRUE(all_there());
    const int pid = testsupport::running_pid({testsupport::built("tarvok"), "show", "trovek"});
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, SIGINT), 0);
    bool gone = false;
    for (int i = 0; i < 300 && !gone; i++) {
        gone = std::none_of(own.begin(), own.end(), [](const std::string& p) { return fs::exists(p); });
        if (!gone) usleep(10000);
    }
    EXPECT_TRUE(gone);
    // Still collecting: the cards' collectors sleep on.
    EXPECT_EQ(run.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    EXPECT_TRUE(fs::exists(other));

    run_result r = run.get();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(prefix(0) + "Successful\n" + prefix(1) + "Successful\n\nTrovek output file "),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(fs::exists(other));
    holder.release();
}

// A card's collector still running at the deadline is stopped before the
// pack: its card fails with the time-out, the rest is bundled, the
// collection directory goes.
TEST_F(ShowTrovek, CollectorOutlivingTheDeadline) {
    write(k_conf + "/trovek_base.json", cmd_file("sleep 20"));
    const auto t0 = std::chrono::steady_clock::now();
    run_result r = show_trovek({"-o", k_dir + "/o", "-b", cards[0].bdf}, {"TARVOK_CMD_TIMEOUT=2"});
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(30));
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, prefix(0) + "ERROR - " + strerror(ETIMEDOUT) + "\n");
    EXPECT_NE(r.out.find(prefix(0) + "Unsuccessful\n\n\nTrovek output file "), std::string::npos) << r.out;
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(k_dir + "/o/velnor/")) left.push_back(e.path().filename());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(left[0].ends_with(".tar.gz")) << left[0];
    EXPECT_EQ(testsupport::running_pid({testsupport::built("trovek"), "-b", cards[0].bdf}), 0);
}

// Where the bundle goes: a link, a FIFO or a directory not root's alone at
// the output directory, at velnor, at the collection directory or at the
// bundle's own name is refused before anything is written there; a victim
// directory they point at keeps what it held. A sticky directory of root's
// that others write (/tmp) may be the output directory.
TEST_F(ShowTrovek, PlantedNamesOnTheWayToTheBundle) {
    const std::string victim = "/tmp/rvk_victim";
    ASSERT_EQ(system(("rm -rf " + victim + " && mkdir -p " + victim).c_str()), 0);
    write(victim + "/keep", "victim's");
    const auto before = testsupport::tree_listing(victim);
    const std::string out = k_dir + "/out", velnor = out + "/velnor";
    using namespace testsupport;  // the plant_e values
    const std::string coll = velnor + "/rvk_" + host_name() + "_", bundle = velnor + "/rvk_";
    auto refused = [](const std::string& path, const char* what) {
        return "ERROR - Directory " + path + " is " + what + ", refused\n";
    };
    const char* link = "a symbolic link";
    const char* unfit = "not owned by root or writable by others";
    struct {
        std::string at;     // where how is planted
        const char* tail;   // not null: at + the time stamp of this and the next seconds + tail, as the run names it
        testsupport::plant_e how;
        int status;
        std::string err;  // what stderr starts with
    } cases[] = {
        {out, nullptr, PLANT_LINK, 255, refused(out, link)},
        {out, nullptr, PLANT_FOREIGN, 255, refused(out, unfit)},
        {out, nullptr, PLANT_WORLD, 255, refused(out, unfit)},
        {velnor, nullptr, PLANT_LINK, 255, refused(velnor, link)},
        {velnor, nullptr, PLANT_FOREIGN, 255, refused(velnor, unfit)},
        {velnor, nullptr, PLANT_STICKY, 255, refused(velnor, unfit)},
        {velnor, nullptr, PLANT_FIFO, EEXIST, "Failed to create directory " + velnor + "/, err - File exists\n"},
        {coll, "", PLANT_LINK, 255, "ERROR - Directory " + coll},
        {coll, "", PLANT_FOREIGN, 255, "ERROR - Directory " + coll},
        {bundle, ".tar.gz", PLANT_LINK, 255, "ERROR - Failed to create file " + velnor + "//rvk_"},
        {bundle, ".tar.gz", PLANT_FIFO, 255, "ERROR - Failed to create file " + velnor + "//rvk_"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at + " " + std::to_string(c.how));
        ASSERT_EQ(system(("rm -rf " + out).c_str()), 0);
        fs::create_directories(fs::path(c.at).parent_path());
        if (!c.tail) testsupport::plant(c.at, c.how, victim);
        // The run takes its time stamp once it has selected the cards.
        for (time_t t = time(nullptr) - 1, end = t + 20; c.tail && t < end; t++) {
            testsupport::plant(c.at + rvk_time_stamp(t) + c.tail, c.how, victim);
        }
        std::vector<std::string> argv = {"timeout", "60", testsupport::built("tarvok"), "show", "trovek", "-o", out};
        run_result r = testsupport::run(argv, {"CONFIG_PATH=" + k_conf, "PATH=" + k_wrap + ":" + getenv("PATH")});
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
        EXPECT_EQ(testsupport::tree_listing(victim), before);
        // Nothing left locked.
        for (const auto& e : fs::directory_iterator(k_oper)) {
            EXPECT_EQ(e.path().filename().string().rfind("tarvok_rvk", 0), std::string::npos) << e.path();
        }
    }

    // /tmp's kind of directory: the bundle goes under it.
    ASSERT_EQ(system(("rm -rf " + out + " && mkdir -m 1777 " + out).c_str()), 0);
    run_result r = show_trovek({"-o", out});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Trovek output file " + velnor + "//rvk_"), std::string::npos) << r.out;
}

}  // namespace
