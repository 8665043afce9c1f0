#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iterator>
#include <sstream>

#include "app/runtime/output.h"
#include "app/runtime/runtime.h"
#include "base/sys_util.h"
#include "commands/firmware/show_version.h"
#include "sdk/include/sdk/deadline.h"

using Cobalt::detail::Command;

namespace {

// The programs the view waits for are the host's own; still, none may hold
// the command past this (TARVOK_CMD_TIMEOUT).
constexpr int k_timeout_s = 10;

struct host_sw_item_s {
    const char* label;
    const char* key;
    const char* module;  // a driver's kernel module, its version from modinfo; null: not a driver
};

// In the report's order.
constexpr host_sw_item_s k_items[] = {
    {"tarvok", "tarvok", nullptr},
    {"IPC driver", "ipc_driver", "grell_ipc"},
    {"kvd fwctl driver", "kvd_fwctl_driver", "kvd_fwctl"},
    {"kvd core driver", "kvd_core_driver", "kvd_core"},
    {"kvd vfio driver", "kvd_vfio_driver", "kvd_vfio_pci"},
    {"lumiq driver", "lumiq_driver", "lumiq"},
    {"monitor", "logger", nullptr},
    {"host tools", "host_tools", nullptr},
};
constexpr size_t k_monitor = 6;
constexpr size_t k_host_tools = 7;

// The monitor is the first flavour of the installation that enables it.
constexpr const char* k_monitor_filter =
    "[(.modules.flavors // {})[] | (.enabled // {})[\"velnor-monitor\"] // empty] | first // empty | select(.)";
constexpr const char* k_install_metadata = "/etc/korvex/nic_install_metadata.json";

// The status a shell would end with for a program of the set: its exit code;
// 127 for one it cannot find, 126 for one it cannot run; 128 + the signal
// that ended it (the deadline's kill among them).
int shell_status(const run_result_s& r) {
    if (r.status == RUN_NOT_STARTED) return r.start_errno == ENOENT ? 127 : 126;
    if (r.status == RUN_STOPPED) return 128 + SIGKILL;
    return r.status;
}

// A program's output as the view takes it: less one line end; nothing from a
// program stopped at the deadline.
std::string output_of(const run_result_s& r) {
    if (r.status == RUN_STOPPED) return "";
    std::string out = r.out;
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

}  // namespace

void ShowVersionHostSoftwareCommand::RegisterFlags() {
    Command::AddFlag(this, &json, "json",
                     {.shorthand = "j", .usage = "Show host software version information in json format"});
}

std::string host_tools_version_parse(const std::string& output) {
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("version") == std::string::npos) continue;
        std::istringstream words(line);
        std::string first, second;
        words >> first >> second;
        return second.empty() ? first : second;
    }
    return "";
}

int ShowVersionHostSoftwareCommand::Run(const std::vector<std::string>& args) {
    constexpr size_t n = std::size(k_items);
    std::string values[n];
    values[0] = TARVOK_RELEASE_VERSION;
    sdk::deadline_scope bound(std::chrono::steady_clock::now() + std::chrono::seconds(cmd_timeout_get(k_timeout_s)));

    // Every program at once; their error output goes nowhere, and the
    // exit status of a driver's or the monitor's says nothing more than an
    // empty output does (a driver that is not installed prints nothing).
    // The look-up of the trace tool first, since its version can only be
    // asked once it answers; then the processor, whose start takes longest.
    run_set_s set;
    size_t started[n] = {};
    const size_t which = set.start({"which", "zelkar"}, {.out_null = true, .err_null = true});
    started[k_monitor] =
        set.start({program_path("jq"), "-r", "-M", k_monitor_filter, k_install_metadata}, {.err_null = true});
    for (size_t i = 0; i < n; i++) {
        if (k_items[i].module) started[i] = set.start({"modinfo", "-F", "version", k_items[i].module}, {.err_null = true});
    }

    int result = 0;
    // The trace tool is optional: absent, it is simply not reported.
    if (set.wait(which).status == 0) {
        const run_result_s& tool = set.wait(set.start({"sudo", "-i", "zelkar", "--version"}, {.err_null = true}));
        const int rc = shell_status(tool);
        if (rc != 0) {
            fprintf(stderr, "ERROR - Failed to get debug tools version, err %d\n", rc);
            result = rc;
        } else {
            values[k_host_tools] = host_tools_version_parse(output_of(tool));
        }
    }
    set.wait_all();
    for (size_t i = 1; i < k_host_tools; i++) values[i] = output_of(set.result(started[i]));

    out_object_view({.root = "version", .fmt = "%-32s : %s\n"}, json, [&](out_fields_s& out) {
        for (size_t i = 0; i < n; i++) {
            out_field(out, out_label_if(i == 0 || !values[i].empty(), k_items[i].label), k_items[i].key, values[i]);
        }
    });
    return result;
}
