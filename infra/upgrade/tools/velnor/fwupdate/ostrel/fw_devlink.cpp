/*
 * Flashes an image through the kernel's devlink interface of the card's core-driver function. The
 * device info is read once and every requested component is checked against it before any flash
 * command runs. One shell command is then built per component, with each word single-quoted, or
 * one command without a component when the list is empty. Each command runs through `script`
 * inside its own store-write scope. Every output piece goes to one shared devlink_progress_s,
 * which updates the caller's progress byte and stage text.
 */
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_devlink.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include "base/sys_util.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fwupdate_trace.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fwupdate_util.h"
#include "sdk/include/sdk/store_write.h"

namespace {

// Device info is read in 127-byte pieces and only concatenated; flash output is read in 63-byte
// pieces and each one is parsed as it arrives.
constexpr size_t k_info_piece = 127;
constexpr size_t k_flash_piece = 63;

std::string_view trim(std::string_view s) {
    const char* ws = " \t\r\n\v\f";
    const size_t b = s.find_first_not_of(ws);
    // An empty or all-blank view gives an empty result; otherwise find_last_not_of is sure to find
    // a character at or after b.
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// The trimmed text up to its first blank.
std::string first_word(std::string_view s) {
    s = trim(s);
    // Only a plain blank splits the words; with no blank, npos makes substr keep the whole trimmed
    // text.
    return std::string(s.substr(0, s.find(' ')));
}

// `script` hands its command to a shell: each word goes in single quotes, so
// a file name such as "$(touch x)" stays a name.
std::string shell_quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'') {
            // This closes the quote, adds an escaped quote and reopens it, so "it's" becomes
            // 'it'\''s'.
            q += "'\\''";
        } else {
            q += c;
        }
    }
    q += '\'';
    return q;
}

}  // namespace

// Traced with "[fw.cpld] Writing 42%\r": the label becomes "[cpld]" and rest becomes "] Writing
// 42%\r". The segment up to the percent is "] Writing 42%", and its last blank is at 9, so word is
// "Writing". Rest then becomes " 42%\r", and the digits "42" set progress to 42.
void devlink_progress_s::piece(std::string_view text) {
    std::string_view rest = text;
    const size_t open = text.find('[');
    const size_t close = text.find(']');
    if (open != std::string_view::npos && close != std::string_view::npos && open < close) {
        label = text.substr(open, close - open + 1);
        const size_t fw = label.find("fw.");
        if (fw != std::string::npos) label.erase(fw, 3);
        // Rest keeps the ']' so the search below finds it at position 0.
        rest = text.substr(close);
        progress = 0;
    }
    const size_t rb = rest.find(']');
    const size_t pct = rest.find('%');
    const size_t cr = rest.find('\r');
    if (rb != std::string_view::npos && pct != std::string_view::npos && rb < pct) {
        const std::string_view seg = rest.substr(rb, pct - rb + 1);
        const size_t blank = seg.rfind(' ');
        if (blank != std::string_view::npos) {
            word = first_word(seg.substr(1, blank - 1));
            rest = rest.substr(rb + blank);
        }
    } else if (cr != std::string_view::npos && rb != std::string_view::npos) {
        const size_t last_rb = rest.rfind(']');
        if (last_rb < cr) word = first_word(rest.substr(last_rb + 1, cr - last_rb - 1));
        progress = 100;
    }
    const size_t last_pct = rest.rfind('%');
    const size_t blank = last_pct == std::string_view::npos ? last_pct : rest.rfind(' ', last_pct);
    if (blank != std::string_view::npos) {
        const std::string_view digits = rest.substr(blank + 1, last_pct - blank - 1);
        // Anything but a plain number of a few digits keeps the progress.
        if (!digits.empty() && digits.size() <= 9 && digits.find_first_not_of("0123456789") == std::string_view::npos) {
            // At most nine digits fit an unsigned long. A value above 255 wraps, so "300" becomes
            // 44.
            progress = static_cast<uint8_t>(std::stoul(std::string(digits)) % 256);
        }
    }
}

// Before any word or label has been seen, the result is a single blank.
std::string devlink_progress_s::stage() const {
    std::string s = word;
    s += ' ';
    s += label;
    return s;
}

sdk::sdk_ret_t devlink_firmware_update(const fw_session_s& ses, firmware_update_req_s* req, fw_progress_t* progress,
                                       fw_stage_s& stage) {
    signal(SIGINT, fw_sigint_ignore);
    // A card without a core-driver BDF gets status 6 before any program runs.
    if (ses.kvd_core_bdf.empty()) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Failed fwupdate via devlink, kvd_core device does not exist");
        return sdk::SDK_RET_OOM;
    }
    const std::string device = "pci/" + ses.kvd_core_bdf;

    std::string info;
    const int32_t info_rc = run_argv_pieces({"devlink", "dev", "info", device, "-j"}, k_info_piece,
                                            [&](std::string_view p) { info += p; }, &req->timeout.get());
    if (info_rc != 0) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Failed to get devlink info");
        return sdk::SDK_RET_ERR;
    }
    // The info text is used only for the component substring checks below.
    if (!info.empty() && info.back() == '\n') info.pop_back();

    const size_t slash = req->image_path.rfind('/');
    // Only the file name goes to devlink, so "/tmp/x/cpld.bin" is flashed as "cpld.bin".
    const std::string file = slash == std::string::npos ? req->image_path : req->image_path.substr(slash + 1);
    std::string flash = "devlink dev flash " + shell_quote(device) + " file " + shell_quote(file);
    std::vector<std::string> commands;
    if (req->component_list.empty()) commands.push_back(flash);
    for (const auto& component : req->component_list) {
        // This is a substring test over the JSON text. A missing component fails the whole request
        // before any command has run.
        if (info.find(component) == std::string::npos) {
            FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Failed to find component: %s from devlink-info", component.c_str());
            return sdk::SDK_RET_ERR;
        }
        commands.push_back(flash + " component " + shell_quote(component));
    }

    // One parser serves every command, so the label and word of one component carry into the next
    // until a new bracket arrives.
    devlink_progress_s parse;
    for (size_t i = 0; i < commands.size(); i++) {
        const std::string& command = commands[i];
        // The tool writes the component's flash from its first byte to its
        // last: no signal cuts it, and none begins once the command was
        // asked to stop.
        sdk::store_write_scope writing;
        // With one command per component, index i names the same component in component_list; an
        // empty list is reported by the file name.
        if (!writing.begun()) return fw_interrupted_before(ses, req->component_list.empty() ? file : req->component_list[i]);
        FWUPDATE_TRACE(ses, TRACE_LEVEL_DEBUG, "script -efqc \"%s\" /dev/null", command.c_str());
        const int32_t rc = run_argv_pieces(
            {"script", "-efqc", command, "/dev/null"}, k_flash_piece,
            [&](std::string_view p) {
                FWUPDATE_TRACE(ses, TRACE_LEVEL_DEBUG, "%.*s", static_cast<int>(p.size()), p.data());
                parse.piece(p);
                // Progress can fall back to 0 when a piece brings a new bracketed label.
                progress->store(parse.progress);
                stage.set(parse.stage());
            },
            &req->timeout.get());
        if (rc == RUN_NOT_STARTED) {
            FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Failed to initiate firmware update via devlink, err %s", strerror(errno));
        }
        // Any nonzero result, a program that never started included, gives 255 and skips the
        // remaining components.
        if (rc != 0) return sdk::SDK_RET_ERR;
    }
    // This is reached only after every command returned 0.
    stage.set("Done");
    progress->store(100);
    return sdk::SDK_RET_OK;
}
