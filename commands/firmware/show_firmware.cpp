#include "commands/firmware/show_firmware.h"

#include <fcntl.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "api/jvx_fw_bridge.h"
#include "api/jvx_status.h"
#include "app/runtime/card_flags.h"
#include "app/runtime/card_run.h"
#include "app/runtime/runtime.h"
#include "base/card_prefix.h"
#include "base/sys_util.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_version_report.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fwupdate_state.h"
#include "sdk/include/sdk/json_read.h"

using Cobalt::detail::Command;

namespace {

namespace pt = boost::property_tree;

constexpr std::string_view k_views[] = {"running", "all", "detail"};
constexpr Cobalt::FlagRule k_rules[] = {
    Cobalt::Exclusive(k_views, "ERROR - Specify only one of \"--running\", \"--all\" or \"--detail\"\n").Help(),
};

// fgets() with a 256-byte buffer: what the tool's output is cut into.
constexpr size_t k_tool_piece_max = 255;

// The document from the host tool. false when the card failed.
bool inventory_from_tool(show_firmware_ctxt_s& ctxt) {
    const int32_t rc = run_argv_pieces(
        {"kelvast", ctxt.running ? "-L" : "-l", "-B", ctxt.card.bdf}, k_tool_piece_max,
        [&](std::string_view piece) { ctxt.document.append(piece); }, nullptr, {.wait_status = true});
    if (rc == RUN_NOT_STARTED) {
        ctxt.status = -1;
        ctxt.error = nic_msg_format(ctxt.card, "ERROR - Failed to retrieve firmware information, err " +
                                                   std::string(strerror(errno)) + "\n");
        return false;
    }
    // Stopped at the deadline, the card is reported late; a tool a signal
    // ended is reported by its status alone.
    if (rc == RUN_STOPPED || WIFSIGNALED(rc)) {
        ctxt.status = rc == RUN_STOPPED ? -1 : rc;
        return false;
    }
    ctxt.status = WEXITSTATUS(rc);
    if (ctxt.status == 0) return true;
    ctxt.error = nic_msg_format(ctxt.card, ctxt.document);
    return false;
}

constexpr char k_log_dir[] = "fwupgrade";

// "fwupgrade-logs-<bdf>-<local time>.log" in "<oper>fwupgrade/", the time
// with neither a blank nor a colon.
std::string inventory_log_name(const std::string& bdf) {
    std::string stamp = current_time_str();
    for (char& c : stamp) {
        if (c == ' ') c = '_';
        if (c == ':') c = '-';
    }
    return "fwupgrade-logs-" + bdf + "-" + stamp + ".log";
}

// The document from the firmware engine, its trace into the card's log of
// this run. false when the card failed. *cpld_bank: the bank the card's SUC
// runs, 'a' or 'b', once the engine knows it.
bool inventory_from_engine(show_firmware_ctxt_s& ctxt, char* cpld_bank) {
    const jvx_card_handle_s handle{ctxt.card.uuid, ctxt.card.bdf};
    jvx_fwupdate_trace_cb_ctxt_s trace;
    std::string session_err;
    // The engine is given the configuration directory and the card's core
    // function, as every other firmware operation gives it.
    fw_session_s ses;
    const bool ready = jvx_fwupdate_session(&handle, &trace, ses, session_err) == JVX_STATUS_OK;
    sdk::sdk_ret_t ret = sdk::SDK_RET_OK;
    if (ready) {
        if (ses.card_info.suc_running == "A") *cpld_bank = 'a';
        if (ses.card_info.suc_running == "B") *cpld_bank = 'b';
        ret = firmware_get(ses, !ctxt.running, ctxt.document);
    }
    ctxt.trace = std::move(trace.trace);

    const std::string name = inventory_log_name(ctxt.card.bdf);
    const std::string path = oper_dir_get() + k_log_dir + "/" + name;
    std::string why;
    const root_dir_s logs = root_dir_open(oper_dir_get(), k_log_dir, ROOT_DIR_FIND, nullptr);
    const int rc = card_file_write(logs, name, O_TRUNC, {ctxt.trace}, &why);
    if (rc != 0) {
        if (rc < 0) {
            fprintf(stderr, "ERROR - Failed to open log file %s, doesn't exist or not accessible\n", path.c_str());
        } else {
            fprintf(stderr, "ERROR - Failed to write log file %s, err %s\n", path.c_str(), why.c_str());
        }
        ctxt.status = -1;
        return false;
    }
    if (!ready) {
        ctxt.status = -1;
        ctxt.error = session_err;
        return false;
    }
    if (ret != sdk::SDK_RET_OK) {
        ctxt.status = -1;
        const std::string last = trace.last_error.empty()
                                     ? std::string("ERROR - ") + jvx_status_to_str(sdk_ret_to_jvx_status(ret))
                                     : trace.last_error;
        ctxt.error = nic_msg_format(ctxt.card, last + "\n");
        return false;
    }
    return true;
}

bool json_parse(const std::string& text, pt::ptree* tree, std::string* why) {
    try {
        std::istringstream in(text);
        sdk::json_read_bounded(in, *tree, "");
    } catch (const pt::json_parser_error& e) {
        *why = e.message();
        return false;
    }
    return true;
}

// The node at a dotted path, present whatever its value; null when absent.
const pt::ptree* node_at(const pt::ptree& tree, const std::string& path) {
    const auto node = tree.get_child_optional(pt::ptree::path_type(path, '.'));
    return node ? &*node : nullptr;
}

std::string text_at(const pt::ptree& tree, const std::string& path) {
    const pt::ptree* node = node_at(tree, path);
    return node ? node->data() : "";
}

// "0x3" gives "3": everything up to the first "0x" goes.
std::string after_hex_prefix(const std::string& v) {
    const size_t at = v.find("0x");
    return at == std::string::npos ? v : v.substr(at + 2);
}

// The host tool's CPLD: "<version>.<minor>", then " (<image>)" when named.
// A minor version it leaves out leaves out its dot too.
std::string tool_cpld_value(const pt::ptree& doc) {
    const pt::ptree* major = node_at(doc, "cpld.cpld_version");
    if (!major) return "";
    std::string v = after_hex_prefix(major->data());
    if (const pt::ptree* minor = node_at(doc, "cpld.cpld_minor_version")) v += "." + after_hex_prefix(minor->data());
    if (const pt::ptree* image = node_at(doc, "cpld.cpld_image")) v += " (" + image->data() + ")";
    return v;
}

// The engine's report has a CPLD entry per bank it reports.
std::string engine_cpld_value(const pt::ptree& doc, char bank) {
    if (bank && node_at(doc, std::string("cpld_") + bank + ".version")) {
        return text_at(doc, std::string("cpld_") + bank + ".version");
    }
    for (const char* entry : {"cpld_a.version", "cpld_b.version"}) {
        if (node_at(doc, entry)) return text_at(doc, entry);
    }
    return "";
}

// "<profile>/<version>" of a device configuration that names its profile.
std::string dev_cfg_value(const pt::ptree& doc, const std::string& dtb) {
    const pt::ptree* profile = node_at(doc, dtb + ".profile_name");
    return profile ? profile->data() + "/" + text_at(doc, dtb + ".version") : "";
}

// Where each layout keeps a main partition's and the gold firmware's
// versions.
struct fw_layout_s {
    const char* part[2][2];  // the partition's object, the first of these present
    const char* uboot;       // below the partition's object, with its letter for %c
    const char* firmware;
    const char* gold;
    const char* gold_uboot;  // below the gold object
    const char* gold_firmware;
};

constexpr fw_layout_s k_tool_layout = {
    .part = {{"mainfwa", "extosa"}, {"mainfwb", "extosb"}},
    .uboot = "uboot_%c.software_version",
    .firmware = "fw_%c.software_version",
    .gold = "goldfw",
    .gold_uboot = "golduboot.software_version",
    .gold_firmware = "goldfip.software_version",
};

constexpr fw_layout_s k_engine_layout = {
    .part = {{"soc_a", nullptr}, {"soc_b", nullptr}},
    .uboot = "uboot_spl.image_version",
    .firmware = "os.software_version",
    .gold = "soc_gold",
    .gold_uboot = "uboot_spl.image_version",
    .gold_firmware = "os.software_version",
};

std::string with_letter(const char* fmt, char letter) {
    std::string path = fmt;
    const size_t at = path.find("%c");
    if (at != std::string::npos) path.replace(at, 2, 1, letter);
    return path;
}

}  // namespace

void ShowFirmwareCommand::RegisterFlags() {
    register_card_flags(this, {.kind = CARD_FLAGS_OWN});
    Command::AddFlag(this, &running, "running", {.shorthand = "r", .usage = "Show running firmware information"});
    Command::AddFlag(this, &all, "all", {.shorthand = "a", .usage = "Show all partitions firmware information"});
    Command::AddFlag(this, &detail, "detail", {.shorthand = "d", .usage = "Show all partitions firmware detail"});
    Command::AddFlagRules(this, k_rules);
}

bool fw_inventory_rows(const std::string& json, bool engine, char cpld_bank, fw_inventory_rows_t* rows,
                       std::string* why) {
    pt::ptree doc;
    if (!json_parse(json, &doc, why)) return false;
    const fw_layout_s& layout = engine ? k_engine_layout : k_tool_layout;
    auto row_if = [&](const char* label, const char* path) {
        if (const pt::ptree* node = node_at(doc, path)) rows->emplace_back(label, node->data());
    };
    row_if("Boot0", "boot0.image_version");
    rows->emplace_back("CPLD", engine ? engine_cpld_value(doc, cpld_bank) : tool_cpld_value(doc));
    row_if("Bootloader1-0", "bootloader1_0.image_version");
    row_if("Bootloader1-1", "bootloader1_1.image_version");
    row_if("Sarnoc firmware-0", "sarnoc_firmware_0.image_version");
    row_if("Sarnoc firmware-1", "sarnoc_firmware_1.image_version");
    static constexpr const char* k_labels[2][3] = {{"Uboot-A", "Firmware-A", "Device config-A"},
                                                   {"Uboot-B", "Firmware-B", "Device config-B"}};
    for (int bank = 0; bank < 2; bank++) {
        const char letter = bank ? 'b' : 'a';
        const pt::ptree* part = nullptr;
        for (const char* name : layout.part[bank]) {
            if (!part && name) part = node_at(doc, name);
        }
        if (!part) continue;
        if (const pt::ptree* uboot = node_at(*part, with_letter(layout.uboot, letter))) {
            rows->emplace_back(k_labels[bank][0], uboot->data());
        }
        rows->emplace_back(k_labels[bank][1], text_at(*part, with_letter(layout.firmware, letter)));
        rows->emplace_back(k_labels[bank][2], dev_cfg_value(doc, std::string("dtb_") + letter));
    }
    if (const pt::ptree* gold = node_at(doc, layout.gold)) {
        rows->emplace_back("Gold uboot", text_at(*gold, layout.gold_uboot));
        rows->emplace_back("Gold Firmware", text_at(*gold, layout.gold_firmware));
    }
    return true;
}

void show_firmware_cb(show_firmware_ctxt_s& ctxt) {
    const bool engine = !getenv("FWUPDATE_LEGACY");
    char cpld_bank = 0;
    if (!(engine ? inventory_from_engine(ctxt, &cpld_bank) : inventory_from_tool(ctxt))) return;
    ctxt.status = 0;
    std::string why;
    if (ctxt.detail) {
        pt::ptree doc;
        if (json_parse(ctxt.document, &doc, &why)) return;
    } else {
        // The text view reads the document from its first '{'; one without
        // any shows no rows.
        const size_t brace = ctxt.document.find('{');
        if (brace == std::string::npos) return;
        ctxt.has_rows = fw_inventory_rows(ctxt.document.substr(brace), engine, cpld_bank, &ctxt.rows, &why);
        if (ctxt.has_rows) return;
    }
    ctxt.status = -1;
    ctxt.error = nic_msg_format(ctxt.card, "ERROR - Failed to parse firmware information, err : " + why + "\n");
}

void show_firmware_row(out_fields_s& out, const show_firmware_ctxt_s& c) {
    out_field(out, nullptr, "id", c.card.uuid);
    out_parsed(out, "firmware", c.document);  // checked by the worker
    // The JSON view (--detail) has no rows.
    if (!c.has_rows) return;
    for (const auto& [label, value] : c.rows) out_field(out, label, nullptr, value);
    out_textf(out, "%s\n\n", std::string(85, '-').c_str());
}

int ShowFirmwareCommand::Run(const std::vector<std::string>& args) {
    // Its start runs beside the card selection and the cards' sessions; a
    // command line the selection refuses leaves it unused, and it is then
    // ended at once.
    fw_version_report_prepare();
    if (!all && !detail) running = true;
    // --detail is this view's JSON.
    json = detail;
    return card_view_run<show_firmware_ctxt_s>(this, {
        .work = {.cb = show_firmware_cb,
                 .timeout_s = 900,
                 .fill = [this](show_firmware_ctxt_s& c) {
                     c.running = running;
                     c.detail = detail;
                 },
                 .bus_scan_shared = true},
        .errors = {.blank_before_first = true, .blank_after = true},
        .detail = true,
        .card_head = true,
        .row = show_firmware_row,
        .result_last_failed = true,
    });
}
