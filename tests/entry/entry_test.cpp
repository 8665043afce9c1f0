// tarvok's start-up, exit audit record and command tree, run as the real
// program inside the sandbox; the emulator's /dev/log receiver shows what
// reached the system log.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/entry/in_process.h"
#include "tests/support/emu_ctl.h"
#include "tests/support/run.h"

namespace {

namespace fs = std::filesystem;
using testsupport::run_result;
using strings = std::vector<std::string>;

const std::string k_not_root = "ERROR - tarvok requires root privileges, please login as superuser or use sudo\n";

std::string tarvok_path() { return testsupport::built("tarvok"); }

// Runs tarvok with the words after the program path. Unless env says
// otherwise the run is not under sudo.
run_result tarvok(const strings& words, strings env = {}) {
    strings argv{tarvok_path()};
    argv.insert(argv.end(), words.begin(), words.end());
    env.insert(env.begin(), {"-SUDO_USER", "-SUDO_UID", "-VELNOR_OPER_DIR", "-VELNOR_CONF_DIR"});
    return testsupport::run(argv, env);
}

std::string join(const strings& words) {
    std::string text;
    for (const auto& w : words) {
        text += (text.empty() ? "" : " ") + w;
    }
    return text;
}

// The syslog records received so far, each reduced to its text after
// "tarvok[PID]: ", after checking the priority (user.info) and the ident.
strings audit_records() {
    strings records;
    std::istringstream lines(emu::ctl("syslog"));
    for (std::string line; std::getline(lines, line);) {
        EXPECT_EQ(line.rfind("<14>", 0), 0u) << line;
        size_t ident = line.find(" tarvok[");
        size_t text = line.find("]: ", ident);
        EXPECT_NE(ident, std::string::npos) << line;
        EXPECT_NE(text, std::string::npos) << line;
        if (ident != std::string::npos && text != std::string::npos) {
            std::string pid = line.substr(ident + 8, text - ident - 8);
            EXPECT_TRUE(!pid.empty() && pid.find_first_not_of("0123456789") == std::string::npos) << line;
            records.push_back(line.substr(text + 3));
        }
    }
    return records;
}

// The records left by everything run since the last call. A marker run goes
// last: the receiver handles datagrams in order, so once the marker's record
// is in, every earlier one is too.
strings audit_records_since_clear() {
    const std::string marker = "user:marker, cmd:" + tarvok_path() + " -V, result:0";
    EXPECT_EQ(tarvok({"-V"}, {"SUDO_USER=marker", "SUDO_UID=1"}).status, 0);
    strings records;
    for (int i = 0; i < 200; i++) {
        records = audit_records();
        if (!records.empty() && records.back() == marker) {
            records.pop_back();
            emu::ctl("syslog clear");
            return records;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "the marker record never arrived";
    return records;
}

// The "Available commands:" lines of a usage text, padding squeezed to " | ".
strings listed_commands(const std::string& usage) {
    strings listed;
    size_t start = usage.find("Available commands:\n");
    if (start == std::string::npos) {
        return listed;
    }
    std::istringstream lines(usage.substr(start + 20));
    for (std::string line; std::getline(lines, line) && !line.empty();) {
        size_t name_end = line.find(' ', 2);
        size_t text = line.find_first_not_of(' ', name_end);
        EXPECT_EQ(text, 72u) << line;  // names padded to one column
        listed.push_back(line.substr(2, name_end - 2) + " | " + line.substr(text));
    }
    return listed;
}

class Entry : public ::testing::Test {
protected:
    void SetUp() override { emu::reset(); }
};

TEST_F(Entry, VersionAndRootHelp) {
    for (const char* flag : {"-V", "--version"}) {
        run_result r = tarvok({flag});
        EXPECT_EQ(r.status, 0) << flag;
        EXPECT_EQ(r.out, TARVOK_RELEASE_VERSION "\n") << flag;
        EXPECT_EQ(r.err, "") << flag;
    }

    run_result r = tarvok({});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "");
    auto row = [](const std::string& left, const std::string& text) {
        return "  " + left + std::string(70 - left.size(), ' ') + text + "\n";
    };
    EXPECT_EQ(r.out, "Command line interface\n\nUsage:\n  tarvok [flags]\n  tarvok [command]\n\nAvailable commands:\n" +
                         row("clear", "Clear commands") + row("debug", "Debug commands") +
                         row("recover", "Recovery commands") + row("reset", "Reset commands") +
                         row("show", "Show commands") + row("update", "Update commands") + "\nFlags:\n" +
                         row("--version, -V", "Show tarvok version") +
                         "\nUse \"tarvok [command] --help\" for more information about a command.\n");
}

// As an ordinary user nothing happens but the refusal: no directory, no record.
TEST_F(Entry, NonRootIsRefusedBeforeAnythingElse) {
    fs::remove_all("/tmp/velnor");
    emu::ctl("syslog clear");
    run_result r = testsupport::run(
        {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", tarvok_path(), "-V"}, {"-SUDO_USER"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, k_not_root);
    EXPECT_FALSE(fs::exists("/tmp/velnor"));
    EXPECT_EQ(audit_records_since_clear(), strings{});
}

TEST_F(Entry, DirectoryFromTheEnvironmentMustBeUsable) {
    fs::create_directories("/tmp/entry");
    std::ofstream("/tmp/entry/plain-file") << "x";
    chmod("/tmp/entry/plain-file", 0644);
    struct dir_case {
        std::string var, value, reason;
    };
    const std::vector<dir_case> cases = {
        {"VELNOR_OPER_DIR", "/proc/nonexistent/", "No such file or directory"},
        {"VELNOR_CONF_DIR", "/proc/nonexistent/", "No such file or directory"},
        // root passes read and write; a file without x fails the search test
        {"VELNOR_OPER_DIR", "/tmp/entry/plain-file", "Permission denied"},
    };
    emu::ctl("syslog clear");
    for (const auto& c : cases) {
        run_result r = tarvok({"update", "pipeline"}, {c.var + "=" + c.value});
        EXPECT_EQ(r.status, 1) << c.var << "=" << c.value;
        EXPECT_EQ(r.out, "") << c.var << "=" << c.value;
        EXPECT_EQ(r.err, "ERROR - " + c.var + " " + c.value +
                             " doesn't exist or doesn't have required permissions, err " + c.reason + "\n");
    }
    EXPECT_EQ(audit_records_since_clear(), strings{});
}

TEST_F(Entry, DirectoriesReachTheApi) {
    // Defaults are created at start-up.
    fs::remove_all("/tmp/velnor");
    ASSERT_EQ(tarvok({"-V"}).status, 0);
    EXPECT_TRUE(fs::is_directory("/tmp/velnor"));
    EXPECT_TRUE(fs::is_directory("/etc/korvex/velnor"));

    // A usable directory from the environment is taken as given.
    fs::create_directories("/tmp/entry/oper");
    fs::create_directories("/tmp/entry/conf");
    run_result r = tarvok({"-V"}, {"VELNOR_OPER_DIR=/tmp/entry/oper/", "VELNOR_CONF_DIR=/tmp/entry/conf/"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");

    // A default operational directory that cannot be created stops the API.
    fs::remove_all("/tmp/velnor");
    std::ofstream("/tmp/velnor") << "in the way";
    emu::ctl("syslog clear");
    r = tarvok({"update", "pipeline"});
    fs::remove("/tmp/velnor");
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("ERROR - Failed to initialize JVX, err : "), std::string::npos) << r.err;
    EXPECT_EQ(audit_records_since_clear(), strings{});
}

TEST_F(Entry, AuditRecordAtExit) {
    const std::string self = tarvok_path();
    const std::string relative = fs::relative(self).string();
    struct audit_case {
        strings argv;  // as typed, program path first
        strings env;
        std::string record;  // empty: none
    };
    const std::vector<audit_case> cases = {
        {{self, "update", "pipeline"},
         {"SUDO_USER=alice", "SUDO_UID=1000"},
         "user:alice, cmd:" + self + " update pipeline, result:-1"},
        {{self, "show", "card"}, {"SUDO_USER=alice", "SUDO_UID=1000"}, ""},
        {{self, "show"}, {}, ""},
        {{self}, {}, "user:root, cmd:" + self + ", result:-1"},
        {{relative, "-V"}, {}, "user:root, cmd:" + relative + " -V, result:0"},
        // SUDO_USER alone is not trusted: the real user's name is taken
        {{self, "recover"}, {"SUDO_USER=alice", "-SUDO_UID"}, "user:root, cmd:" + self + " recover, result:-1"},
        {{self, "debug", "update", "pipeline", "internal", "rdma"},
         {},
         "user:root, cmd:" + self + " debug update pipeline internal rdma, result:-1"},
        // "show" counts only as the first word
        {{self, "-V", "show"}, {}, "user:root, cmd:" + self + " -V show, result:-1"},
        // the real user, not the effective one, names the caller
        {{"setpriv", "--ruid=65534", self, "clear", "card"}, {}, "user:nobody, cmd:" + self + " clear card, result:-1"},
        {{"setpriv", "--ruid=54321", self, "reset"}, {}, "user:unknown, cmd:" + self + " reset, result:-1"},
    };
    // Runs are one after the other, so their records arrive in case order.
    emu::ctl("syslog clear");
    strings expected;
    for (const auto& c : cases) {
        strings env{"-SUDO_USER", "-SUDO_UID"};
        env.insert(env.end(), c.env.begin(), c.env.end());
        testsupport::run(c.argv, env);
        if (!c.record.empty()) {
            expected.push_back(c.record);
        }
    }
    EXPECT_EQ(audit_records_since_clear(), expected);
}

// Through the tree in this process: a group node's listing is its usage,
// routed as the program routes it (and every node's usage is in the golden
// dump of help_test.cpp).
TEST_F(Entry, VerbsListTheirCommands) {
    struct listing_case {
        strings words;
        strings listed;
    };
    const std::vector<listing_case> cases = {
        {{"show"},
         {"card | Show NIC/card information", "dcqcn | Show DCQCN parameters",
          "environment | Show environment information", "lif | show logical interface (lif) information",
          "multiplane | Show multiplane status", "pcie | Show pcie information", "pipeline | Show pipeline commands",
          "port | show port information", "qos | Show QoS information", "rdma | Show RDMA information",
          "trovek | show trovek information", "version | show version information"}},
        {{"reset"}, {"card | Reset the card"}},
        {{"recover"}, {"card | Recover the card"}},
        {{"update"},
         {"card | Update NIC information", "dcqcn | Update DCQCN parameters", "firmware | Update firmware",
          "pcie | Update pcie configuration", "pipeline | pipeline commands", "port | Update port information",
          "qos | Update QoS information"}},
        {{"update", "pipeline"}, {"rdma | Update pipeline RDMA information"}},
        {{"clear"},
         {"card | clear card information", "lif | clear lif information", "pipeline | Clear pipeline information",
          "port | clear port information", "rdma | Clear rdma information"}},
        {{"clear", "pipeline"}, {"internal | Clear pipeline internal commands"}},
        {{"clear", "pipeline", "internal"},
         {"state | Clear pipeline internal state", "statistics | internal statistics commands"}},
        {{"debug"}, {"card | Card debug commands", "port | Debug port information", "update | Debug update commands"}},
        {{"debug", "update"},
         {"firmware | Debug update firmware", "health-monitor | Enable or disable health monitoring",
          "pipeline | Debug update pipeline commands", "port | Debug update port information",
          "trace | update trace level"}},
        {{"debug", "update", "pipeline"}, {"internal | Debug update pipeline internal commands"}},
        {{"debug", "update", "pipeline", "internal"},
         {"auto-clear | auto clear commands", "dcache-update | dcache update commands",
          "invalidate-coalesce | invalidate coalesce commands", "packet-drop | packet drop commands",
          "pb-to-p4dma-credit-accounting | Enable/disable packet buffer to P4DMA accounting",
          "rdma | internal rdma commands", "rdma-drop | RDMA packet drop test commands",
          "rsq-ring | rsq ring commands"}},
    };
    for (const auto& c : cases) {
        run_result r = entrytest::execute(c.words);
        EXPECT_EQ(r.status, 255) << join(c.words);
        EXPECT_EQ(r.err, "") << join(c.words);
        EXPECT_EQ(r.out.rfind("Usage:\n  tarvok " + join(c.words) + " [command]\n", 0), 0u) << r.out;
        EXPECT_EQ(listed_commands(r.out), c.listed) << join(c.words);
    }
}

TEST_F(Entry, FlagsOfTheVerbNodes) {
    // A value name is not a flag; the health-monitor switches have no shorthand;
    // this chip's builds have no boot0.
    const std::vector<std::pair<strings, std::string>> unknown = {
        {{"debug", "execute", "--fw-shell-cmd", "ls"}, "fw-shell-cmd"},
        {{"debug", "update", "health-monitor", "-e"}, "e"},
        {{"update", "firmware", "--boot0"}, "boot0"},
    };
    for (const auto& [words, flag] : unknown) {
        run_result r = tarvok(words);
        EXPECT_EQ(r.status, 255) << join(words);
        EXPECT_EQ(r.err, "Error : Unknown flag: " + flag + "\n") << join(words);
        EXPECT_EQ(r.out.rfind("Usage:\n", 0), 0u) << r.out;
    }

    // Group nodes parse their flags, then print their usage.
    for (const strings& words :
         std::vector<strings>{{"update", "pipeline", "rdma", "--card", "x", "-b", "y"}, {"debug", "port"}}) {
        run_result r = tarvok(words);
        EXPECT_EQ(r.status, 255) << join(words);
        EXPECT_EQ(r.err, "") << join(words);
        EXPECT_EQ(r.out.rfind("Usage:\n", 0), 0u) << r.out;
        EXPECT_EQ(r.out.find("Available commands:"), std::string::npos) << r.out;
    }

    // Which flags are the node's own and which its descendants inherit.
    run_result r = tarvok({"reset", "qos", "--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("\nFlags:\n"), std::string::npos) << r.out;
    size_t global = r.out.find("\nGlobal Flags:\n  --card, -c <card-uuid1, card-uuid2, ...>");
    EXPECT_NE(global, std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n  --bdf, -b <card-bdf1, card-bdf2, ...>", global), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n  --port, -p <port-uuid1, port-uuid2, ...>", global), std::string::npos) << r.out;

    r = tarvok({"debug", "update", "health-monitor", "--help"});
    EXPECT_EQ(r.status, 0);
    size_t own = r.out.find("\nFlags:\n  --enable ");
    global = r.out.find("\nGlobal Flags:\n  --card, -c ");
    EXPECT_NE(own, std::string::npos) << r.out;
    EXPECT_NE(global, std::string::npos) << r.out;
    EXPECT_LT(own, global);
}

}  // namespace
