// show version host-software: the versions of the host's drivers, monitor and
// trace tool, through the stand-ins of modinfo, zelkar and sudo, and the
// installation metadata in the sandbox's /etc.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "commands/firmware/show_version.h"
#include "tests/firmware/fw_cmd_fixture.h"

namespace {

using namespace fwcmdtest;

const std::string k_metadata = "/etc/korvex/nic_install_metadata.json";

// The second word of the first line that holds "version", as it is written
// (case and all); a line of one word gives that word.
TEST(HostToolsVersion, SecondWordOfTheFirstVersionLine) {
    const std::pair<std::string, std::string> cases[] = {
        {"zelkar version 1.2\n", "version"},
        {"version: 1.2", "1.2"},
        {"zelkar 1.2\n  version\t 3.4 build 5\nversion 9\n", "3.4"},
        {"build\nversion", "version"},
        {"Version 2\nVERSION 3", ""},
        {"", ""},
        {"zelkar\n", ""},
    };
    for (const auto& [out, want] : cases) EXPECT_EQ(host_tools_version_parse(out), want) << out;
}

class HostSoftware : public FwCmd {
  protected:
    void SetUp() override {
        FwCmd::SetUp();
        std::filesystem::remove(k_metadata);
    }
    void TearDown() override { std::filesystem::remove(k_metadata); }

    testsupport::run_result host(bool json, const std::vector<std::string>& env) {
        std::vector<std::string> args = {"show", "version", "host-software"};
        if (json) args.push_back("-j");
        return tarvok(args, env);
    }
    static std::string row(const std::string& label, const std::string& value) {
        return cardtest::fmt("%-32s : %s\n", {label, value});
    }
    // The JSON report of the eight texts in their order.
    static std::string doc(const std::vector<std::string>& v) {
        const char* keys[] = {"tarvok",          "ipc_driver",   "kvd_fwctl_driver", "kvd_core_driver",
                              "kvd_vfio_driver", "lumiq_driver", "logger",           "host_tools"};
        std::string text = "{\n    \"version\": {\n";
        for (size_t i = 0; i < 8; i++) {
            text += std::string("        \"") + keys[i] + "\": \"" + v[i] + (i < 7 ? "\",\n" : "\"\n");
        }
        return text + "    }\n}\n\n";
    }
    // A folder of the stand-ins without zelkar, in front of the system's.
    std::string path_without_zelkar() {
        const std::string dir = k_dir + "/bin";
        std::filesystem::create_directories(dir);
        for (const char* tool : {"modinfo", "sudo"}) {
            std::filesystem::create_symlink(testsupport::source_dir() + "/emu/bin/" + tool, dir + "/" + tool);
        }
        return "PATH=" + dir + ":/usr/sbin:/usr/bin:/sbin:/bin";
    }
};

// One driver, the monitor of the second flavour, and the trace tool whose
// version line reads "zelkar version 1.2": every member in order, the empty
// ones included; the text shows the rows that have a text.
TEST_F(HostSoftware, OneDriverMonitorAndTraceTool) {
    std::ofstream(k_metadata) << R"({"modules": {"flavors": {"base": {"enabled": {}},)"
                                 R"( "full": {"enabled": {"velnor-monitor": "mon-2.0"}}}}})";
    const std::vector<std::string> env = {"CARDEMU_MODINFO=kvd_core=2.4.1", "CARDEMU_ZELKAR_VERSION=zelkar version 1.2"};
    auto r = host(true, env);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, doc({TARVOK_RELEASE_VERSION, "", "", "2.4.1", "", "", "mon-2.0", "version"}));

    r = host(false, env);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, row("tarvok", TARVOK_RELEASE_VERSION) + row("kvd core driver", "2.4.1") +
                         row("monitor", "mon-2.0") + row("host tools", "version"));

    // Every driver the stand-in knows by default, each under its own label.
    r = host(false, {"CARDEMU_ZELKAR_VERSION=version: 7.1"});
    EXPECT_EQ(r.out, row("tarvok", TARVOK_RELEASE_VERSION) + row("IPC driver", "1.10.0-1") +
                         row("kvd fwctl driver", "1.10.0-2") + row("kvd core driver", "1.10.0-3") +
                         row("kvd vfio driver", "1.10.0-4") + row("lumiq driver", "1.10.0-5") +
                         row("monitor", "mon-2.0") + row("host tools", "7.1"));
}

// A trace tool that fails: its message, the report without it, and its exit
// status as the command's. One that is not there is no error.
TEST_F(HostSoftware, TraceToolFailingOrAbsent) {
    auto r = host(false, {"CARDEMU_MODINFO=", "CARDEMU_ZELKAR_EXIT=3"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "ERROR - Failed to get debug tools version, err 3\n");
    EXPECT_EQ(r.out, row("tarvok", TARVOK_RELEASE_VERSION));

    const std::string path = path_without_zelkar();
    r = host(false, {"CARDEMU_MODINFO=", path});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, row("tarvok", TARVOK_RELEASE_VERSION));
    r = host(true, {"CARDEMU_MODINFO=", path});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, doc({TARVOK_RELEASE_VERSION, "", "", "", "", "", "", ""}));
}

// The programs run side by side and by the command's time-out: a trace tool
// that hangs is given up with the status a shell gives a killed program, and
// a driver look-up that hangs leaves its row out, neither holding up the
// rest. Without sudo the tool fails as the shell's "not found" would.
TEST_F(HostSoftware, HangingAndMissingPrograms) {
    const std::string dir = k_dir + "/hang";
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/zelkar") << "#!/bin/sh\nexec sleep 30\n";
    std::ofstream(dir + "/modinfo") << "#!/bin/sh\n[ \"$3\" = lumiq ] && exec sleep 30\nexec "
                                    << testsupport::source_dir() << "/emu/bin/modinfo \"$@\"\n";
    for (const char* tool : {"zelkar", "modinfo"}) {
        std::filesystem::permissions(dir + "/" + tool, std::filesystem::perms::owner_all);
    }
    const auto start = std::chrono::steady_clock::now();
    auto r = host(false, {"PATH=" + dir + ":" + getenv("PATH"), "TARVOK_CMD_TIMEOUT=2"});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(r.status, 137);
    EXPECT_EQ(r.err, "ERROR - Failed to get debug tools version, err 137\n");
    EXPECT_EQ(r.out, row("tarvok", TARVOK_RELEASE_VERSION) + row("IPC driver", "1.10.0-1") +
                         row("kvd fwctl driver", "1.10.0-2") + row("kvd core driver", "1.10.0-3") +
                         row("kvd vfio driver", "1.10.0-4"));

    const std::string bare = k_dir + "/bare";
    std::filesystem::create_directories(bare);
    for (const char* tool : {"zelkar", "modinfo"}) {
        std::filesystem::create_symlink(testsupport::source_dir() + "/emu/bin/" + tool, bare + "/" + tool);
    }
    for (const char* tool : {"which", "bash"}) {
        const std::string path = testsupport::run({"sh", "-c", std::string("command -v ") + tool}).out;
        ASSERT_FALSE(path.empty()) << tool;
        std::filesystem::create_symlink(path.substr(0, path.size() - 1), bare + "/" + tool);
    }
    r = host(true, {"PATH=" + bare, "CARDEMU_MODINFO=lumiq=5"});
    EXPECT_EQ(r.status, 127);
    EXPECT_EQ(r.err, "ERROR - Failed to get debug tools version, err 127\n");
    EXPECT_EQ(r.out, doc({TARVOK_RELEASE_VERSION, "", "", "", "", "5", "", ""}));
}

// The monitor: the first flavour that enables it with a value that is
// neither null nor false; none, or no metadata, gives no monitor.
TEST_F(HostSoftware, MonitorFromTheMetadata) {
    const std::pair<const char*, std::string> cases[] = {
        {R"({"modules": {"flavors": {"a": {"enabled": {"velnor-monitor": "x"}}, "b": {"enabled": {"velnor-monitor": "y"}}}}})",
         "x"},
        {R"({"modules": {"flavors": {"a": {"enabled": {"velnor-monitor": false}}, "b": {"enabled": {"velnor-monitor": "y"}}}}})",
         "y"},
        {R"({"modules": {"flavors": {"a": {"enabled": {"velnor-monitor": false}}}}})", ""},
        {R"({"modules": {"flavors": {"a": {"enabled": {"velnor-monitor": null}}}}})", ""},
        {R"({"modules": {}})", ""},
        {"not json", ""},
        {nullptr, ""},
    };
    for (const auto& [metadata, want] : cases) {
        if (metadata) {
            std::ofstream(k_metadata) << metadata;
        } else {
            std::filesystem::remove(k_metadata);
        }
        auto r = host(true, {"CARDEMU_MODINFO="});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("        \"logger\": \"" + want + "\",\n"), std::string::npos)
            << (metadata ? metadata : "no metadata") << "\n"
            << r.out;
    }
}

}  // namespace
