/*
 * Fetches each card's SoC and SUC core dumps through the card service. It either prints them below
 * the card's result line or writes them into two files named by BDF, UUID and the run's time. Run
 * stamps one time text, and card_action_run calls coredump_get_cb per card with the output
 * directory and time filled in. coredump_line then builds each card's output.
 */
#include "commands/card/show_card_coredump.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "api/jvx_card_svc.h"
#include "app/card_run.h"
#include "app/runtime.h"
#include "base/sys_util.h"

using Cobalt::detail::Command;

void ShowCardCoreDumpCommand::RegisterFlags() {
    Command::AddFlag(
        this, &out_dir, "out-dir",
        {.shorthand = "o", .usage = "Specify directory to save coredump output", .value_name = "directory-path"});
}

namespace {

// The dump and a line end into a file of its own: "" or why not.
std::string coredump_file_write(const std::string& path, const std::string& text) {
    std::string why;
    // O_TRUNC means a file of the same name is overwritten.
    return card_file_write(path, O_TRUNC, {text, "\n"}, &why) == 0 ? std::string() : why;
}

std::string coredump_line(const card_coredump_ctxt_s& c) {
    // Checks go in this order: failure, then a missing dump, then (with --out-dir) the SoC file
    // path. For example, --out-dir with both dumps found shows only the SoC file's path.
    std::string result = c.status != 0      ? "Unsuccessful"
                         : !c.info.empty()  ? "Successful (" + c.info + ")"
                         : !c.out_dir.empty() ? c.soc_file
                                              : "Successful";
    std::string line = nic_msg_format(c.card, result + "\n");
    // The dump texts follow the line only on success with no --out-dir.
    if (c.out_dir.empty() && c.status == 0) {
        line += "\n";
        if (!c.soc_text.empty()) line += "SoC coredump:\n" + c.soc_text;
        if (!c.suc_text.empty()) line += "\nSUC coredump:\n" + c.suc_text;
    }
    return line;
}

// One of the two dumps: its text, or "none stored" into info, or the failure
// into error; the second dump's words join the first's.
void coredump_fetch(card_coredump_ctxt_s& ctxt, jvx_status_e (*get)(jvx_coredump_get_req_s*, jvx_coredump_get_rsp_s*),
                    std::string& text, const char* none) {
    jvx_coredump_get_req_s req{{ctxt.card.uuid, ctxt.card.bdf}};
    jvx_coredump_get_rsp_s rsp;
    const jvx_status_e rc = get(&req, &rsp);
    if (rc == JVX_STATUS_OK) {
        text = std::move(rsp.coredump);
    } else if (rc == JVX_STATUS_NOT_FOUND) {
        if (!ctxt.info.empty()) ctxt.info += ", ";
        ctxt.info += none;
    } else {
        ctxt.status = -1;
        if (!ctxt.error.empty()) ctxt.error += "\n";
        ctxt.error += rsp.error;
    }
}

}  // namespace

void coredump_get_cb(card_coredump_ctxt_s& ctxt) {
    // The status is reset first because coredump_fetch only ever sets it to failure.
    ctxt.status = 0;
    coredump_fetch(ctxt, jvx_card_coredump_get, ctxt.soc_text, "no SoC coredump found");
    coredump_fetch(ctxt, jvx_suc_coredump_get, ctxt.suc_text, "no SUC coredump found");
    // The files are written only when both fetches succeeded and --out-dir was given.
    if (ctxt.status != 0 || ctxt.out_dir.empty()) return;

    std::string bdf = ctxt.card.bdf;
    // Colons in the BDF become dashes in the file names. For example, "0000:3b:00.0" becomes
    // "0000-3b-00.0".
    for (char& ch : bdf) {
        if (ch == ':') ch = '-';
    }
    const std::string tail = bdf + "_" + ctxt.card.uuid + "_" + ctxt.time_text + ".txt";
    ctxt.soc_file = ctxt.out_dir + "/coredump_nic_" + tail;
    ctxt.suc_file = ctxt.out_dir + "/suc_coredump_nic_" + tail;
    // Made here, not through a shell: the directory is the user's text.
    const int32_t rc = dir_create(ctxt.out_dir, nullptr);
    if (rc != 0) {
        ctxt.status = -1;
        // strerror(rc) reads dir_create's return value as an errno code.
        ctxt.error = nic_msg_format(ctxt.card, "ERROR - Failed to create coredump directory " + ctxt.out_dir +
                                                   ", err " + strerror(rc) + "\n");
        return;
    }
    // A dump that is not stored still gets its file, holding only the line end.
    std::string why = coredump_file_write(ctxt.soc_file, ctxt.soc_text);
    if (!why.empty()) {
        ctxt.status = -1;
        ctxt.error = nic_msg_format(ctxt.card, "ERROR - Failed to create coredump file " + ctxt.soc_file + ", err " +
                                                   why + "\n");
    }
    // The SUC file is tried even when the SoC write failed, and its error is appended after the
    // SoC error.
    why = coredump_file_write(ctxt.suc_file, ctxt.suc_text);
    if (!why.empty()) {
        ctxt.status = -1;
        ctxt.error += "\n" + nic_msg_format(ctxt.card, "ERROR - Failed to create suc coredump file " +
                                                           ctxt.suc_file + ", err " + why + "\n");
    }
}

int ShowCardCoreDumpCommand::Run(const std::vector<std::string>& args) {
    // Taken once for the run; the card's files share it.
    std::string time_text = current_time_str();
    // Blanks and colons are replaced, so the text can go into the file names.
    for (char& ch : time_text) {
        if (ch == ' ') ch = '_';
        if (ch == ':') ch = '-';
    }
    return card_action_run<card_coredump_ctxt_s>(this, {
        .work = {.cb = coredump_get_cb,
                 .timeout_s = 180,
                 .fill = [&](card_coredump_ctxt_s& c) { c.out_dir = out_dir, c.time_text = time_text; }},
        .line = coredump_line,
    });
}
