#include "commands/firmware/show_version.h"

#include <cstdio>
#include <iterator>
#include <sstream>

#include "app/runtime/output.h"
#include "app/runtime/runtime.h"

using Cobalt::detail::Command;

namespace {

struct host_sw_item_s {
    const char* label;
    const char* key;
    const char* cmd;  // its version, the command's output; null: not from a command line
};

// In the report's order. A driver that is not installed prints nothing, and
// the monitor is the first flavour of the installation that enables it.
constexpr host_sw_item_s k_items[] = {
    {"tarvok", "tarvok", nullptr},
    {"IPC driver", "ipc_driver", "modinfo -F version grell_ipc 2>/dev/null"},
    {"kvd fwctl driver", "kvd_fwctl_driver", "modinfo -F version kvd_fwctl 2>/dev/null"},
    {"kvd core driver", "kvd_core_driver", "modinfo -F version kvd_core 2>/dev/null"},
    {"kvd vfio driver", "kvd_vfio_driver", "modinfo -F version kvd_vfio_pci 2>/dev/null"},
    {"lumiq driver", "lumiq_driver", "modinfo -F version lumiq 2>/dev/null"},
    {"monitor", "logger",
     "jq -r -M '[(.modules.flavors // {})[] | (.enabled // {})[\"velnor-monitor\"] // empty] | first // empty | "
     "select(.)' /etc/korvex/nic_install_metadata.json 2>/dev/null"},
    {"host tools", "host_tools", nullptr},
};
constexpr size_t k_host_tools = 7;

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
    for (size_t i = 0; i < n; i++) {
        // Their exit status says nothing more than their empty output does.
        if (k_items[i].cmd) shell_cmd_run(k_items[i].cmd, values[i], true);
    }
    int result = 0;
    std::string out;
    // The trace tool is optional: absent, it is simply not reported.
    if (shell_cmd_run("which zelkar >/dev/null 2>&1", out, true) == 0) {
        const int rc = shell_cmd_run("sudo -i zelkar --version 2>/dev/null", out, true);
        if (rc != 0) {
            fprintf(stderr, "ERROR - Failed to get debug tools version, err %d\n", rc);
            result = rc;
        } else {
            values[k_host_tools] = host_tools_version_parse(out);
        }
    }

    json_doc_s doc("version");
    out_fields_s fields{.fmt = "%-32s : %s\n"};
    if (json) fields.json = json_doc_root_obj(&doc);
    for (size_t i = 0; i < n; i++) {
        out_field(fields, out_label_if(i == 0 || !values[i].empty(), k_items[i].label), k_items[i].key, values[i]);
    }
    if (json) json_doc_print(doc);
    return result;
}
