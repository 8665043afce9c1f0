/*
 * Connects the API to the firmware engine. The init parameters send the engine's trace to
 * jvx_firmware_trace_cb, which collects each message in a per-call context. On failure that
 * transcript is appended to the card's log file, and the last error line becomes the response's
 * error. jvx_fwupdate_begin runs handle validation and then session setup, and jvx_fwupdate_fail
 * maps an engine result to a status while recording the failure.
 */
#include "api/jvx_fw_bridge.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "api/jvx_common.h"
#include "api/jvx_state.h"
#include "base/root_dir.h"
#include "base/sys_util.h"
#include "nic_ipc/nic_ipc_pci.h"

void jvx_fill_fwupdate_init_params(const jvx_card_handle_s* handle, jvx_fwupdate_trace_cb_ctxt_s* ctxt,
                                   fwupdate_init_params_s& params) {
    params.bdf = handle->bdf;
    char core[NIC_IPC_BDF_SLOT] = {};
    // The core BDF is looked up from the card's BDF; a non-zero result leaves it empty, so the
    // engine gets no core function.
    params.kvd_core_bdf = nic_ipc_kvd_core_bdf_from_card_bdf(handle->bdf.c_str(), core) == 0 ? core : "";
    params.oper_dir = jvx_oper_dir();
    params.conf_dir = jvx_conf_dir();
    params.trace_level = TRACE_LEVEL_VERBOSE;
    params.trace_cb = jvx_firmware_trace_cb;
    params.trace_cb_ctxt = ctxt;
}

int jvx_firmware_trace_cb(void* ctxt, trace_level_e level, const char* format, ...) {
    if (!ctxt) return 0;
    auto* c = static_cast<jvx_fwupdate_trace_cb_ctxt_s*>(ctxt);
    char buf[1024];
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(buf, sizeof(buf), format, ap);
    va_end(ap);
    // vsnprintf returns the untruncated length, so len is clamped to the buffer: a 1500-byte
    // message gives n 1500 and len 1023, and a formatting error (negative n) gives 0.
    const size_t len = n < 0 ? 0 : static_cast<size_t>(n) < sizeof(buf) ? static_cast<size_t>(n) : sizeof(buf) - 1;
    if (level >= TRACE_LEVEL_ERROR && level <= TRACE_LEVEL_VERBOSE) {
        c->trace.append(buf, len);
        c->trace += '\n';
        // Each error-level message replaces the one before, so last_error ends up holding only the
        // final error line of the call.
        if (level == TRACE_LEVEL_ERROR) c->last_error = jvx_remove_log_timestamp(std::string(buf, len));
    }
    // The stream is flushed after every message, so each line reaches the file as soon as it is
    // traced.
    if (c->log) {
        fwrite(buf, 1, len, c->log);
        fputc('\n', c->log);
        fflush(c->log);
    }
    return 0;
}

namespace {

constexpr char k_log_dir[] = "fwupgrade";

std::string debug_log_name(const std::string& bdf) { return "fwupgrade-logs-" + bdf + ".log"; }

int log_open(const std::string& path) { return root_file_open(path, O_WRONLY | O_APPEND | O_CREAT, 0644, nullptr); }

}  // namespace

std::string jvx_debug_log_file(const std::string& bdf) {
    return jvx_oper_dir() + "/" + k_log_dir + "/" + debug_log_name(bdf);
}

FILE* jvx_file_create(const std::string& path) {
    int fd = log_open(path);
    if (fd < 0) return nullptr;
    FILE* f = fdopen(fd, "a");
    if (!f) {
        // errno is saved across close so that the caller sees the fdopen failure rather than
        // anything close sets.
        const int e = errno;
        close(fd);
        errno = e;
    }
    return f;
}

void jvx_handle_fwupdate_failure(const jvx_card_handle_s* handle, jvx_fwupdate_trace_cb_ctxt_s* ctxt,
                                 std::string& error) {
    // path is used only to name the file in an error message; the file itself is opened relative
    // to the directory handle below.
    const std::string path = jvx_debug_log_file(handle->bdf);
    // In the log directory under the operational one, reached as root's alone.
    const root_dir_s logs = root_dir_open(jvx_oper_dir(), k_log_dir, ROOT_DIR_FIND, nullptr);
    const int fd = logs ? logs.file_open(debug_log_name(handle->bdf), O_WRONLY | O_APPEND | O_CREAT, 0644, nullptr) : -1;
    // The transcript would otherwise be lost, so when the directory or file cannot be opened it
    // goes into error behind the open failure.
    if (fd < 0) {
        error = jvx_card_error_msg(handle, "Failed to create log file " + path + ", err : " + strerror(errno));
        error += jvx_card_error_msg(handle, ctxt->trace);
        return;
    }
    fd_write_all(fd, ctxt->trace.data(), ctxt->trace.size());
    close(fd);
    error = jvx_card_error_msg(handle, ctxt->last_error);
}

std::string jvx_remove_log_timestamp(const std::string& text) {
    const size_t close = text.find(']');
    if (text.empty() || text[0] != '[' || close == std::string::npos) return text;
    // The stamp and the blank behind it.
    return close + 2 >= text.size() ? std::string() : text.substr(close + 2);
}

jvx_status_e jvx_fwupdate_session(const jvx_card_handle_s* handle, jvx_fwupdate_trace_cb_ctxt_s* ctxt,
                                  fw_session_s& ses, std::string& error) {
    fwupdate_init_params_s params;
    jvx_fill_fwupdate_init_params(handle, ctxt, params);
    const sdk::sdk_ret_t ret = fwupdate_init(params, ses);
    return ret == sdk::SDK_RET_OK ? JVX_STATUS_OK : jvx_fwupdate_fail(handle, ctxt, ret, error);
}

jvx_status_e jvx_fwupdate_begin(jvx_card_handle_s* handle, jvx_fwupdate_trace_cb_ctxt_s* ctxt, fw_session_s& ses,
                                std::string& error) {
    const jvx_status_e status = jvx_card_msg_validate(handle, &error);
    return status != JVX_STATUS_OK ? status : jvx_fwupdate_session(handle, ctxt, ses, error);
}

jvx_status_e jvx_fwupdate_fail(const jvx_card_handle_s* handle, jvx_fwupdate_trace_cb_ctxt_s* ctxt,
                               sdk::sdk_ret_t ret, std::string& error) {
    const jvx_status_e status = sdk_ret_to_jvx_status(ret);
    jvx_handle_fwupdate_failure(handle, ctxt, error);
    // The failure handler leaves error as the bare card prefix only when last_error was empty and
    // the log opened, which is the case this test catches.
    if (ctxt->last_error.empty() && error == jvx_card_error_msg(handle, "")) {
        error = jvx_card_error_msg(handle, std::string("ERROR - ") + jvx_status_to_str(status));
    }
    return status;
}
