// The API's bridge to the firmware update engine: every API operation that
// changes or reads a card's firmware starts the engine's session for the card
// with these parameters, collects the engine's trace per call, and on failure
// leaves the whole transcript in the card's firmware-update log and the last
// error line in its response.
//
//   jvx_fwupdate_trace_cb_ctxt_s trace;
//   fwupdate_init_params_s params;
//   jvx_fill_fwupdate_init_params(&req->handle, &trace, params);
//   fw_session_s ses;
//   sdk::sdk_ret_t ret = fwupdate_init(params, ses);
//   if (ret == sdk::SDK_RET_OK) ret = <engine operation>(ses, ...);
//   if (ret != sdk::SDK_RET_OK) jvx_handle_fwupdate_failure(&req->handle, &trace, rsp->error);
#pragma once

#include <cstdio>
#include <string>

#include "api/jvx_card_handle.h"
#include "api/jvx_status.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fwupdate_state.h"

// One call's trace sink. The stream, when set, belongs to the caller.
struct jvx_fwupdate_trace_cb_ctxt_s {
    std::string trace;       // every message of levels 1 to 5, each followed by "\n"
    std::string last_error;  // the last level-1 message without its time stamp
    FILE* log = nullptr;     // also gets every message, whatever its level
};

// Card BDF, its core function's BDF (empty when not found), the API's
// directories, level 5, jvx_firmware_trace_cb with ctxt.
void jvx_fill_fwupdate_init_params(const jvx_card_handle_s* handle, jvx_fwupdate_trace_cb_ctxt_s* ctxt,
                                   fwupdate_init_params_s& params);

// The engine's trace callback; a message longer than 1023 bytes is cut.
int jvx_firmware_trace_cb(void* ctxt, trace_level_e level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// <oper>/fwupgrade/fwupgrade-logs-<bdf>.log
std::string jvx_debug_log_file(const std::string& bdf);

// Appends the call's transcript to the card's firmware-update log and sets
// error to the card-prefixed last error line; when the log cannot be opened,
// error holds that failure followed by the whole transcript. The log is
// opened without following a link or waiting on a FIFO.
void jvx_handle_fwupdate_failure(const jvx_card_handle_s* handle, jvx_fwupdate_trace_cb_ctxt_s* ctxt,
                                 std::string& error);

// Opens path for appending as a root file (no link followed, no FIFO, a
// regular file only); null with errno on failure.
FILE* jvx_file_create(const std::string& path);

// "[<stamp>] text" gives "text"; a text that does not begin with "[" or has
// no "]" comes back unchanged.
std::string jvx_remove_log_timestamp(const std::string& text);

// The start every firmware entry shares: validates the handle (a failure
// sets error to the card-prefixed "ERROR - Invalid card handle"), then sets
// up the engine session ses for the card (a failure goes through
// jvx_handle_fwupdate_failure). 0 when the session is ready, else the
// validation's or the mapped engine status.
jvx_status_e jvx_fwupdate_begin(jvx_card_handle_s* handle, jvx_fwupdate_trace_cb_ctxt_s* ctxt, fw_session_s& ses,
                                std::string& error);
// The session step alone, for a handle validated already.
jvx_status_e jvx_fwupdate_session(const jvx_card_handle_s* handle, jvx_fwupdate_trace_cb_ctxt_s* ctxt,
                                  fw_session_s& ses, std::string& error);

// jvx_handle_fwupdate_failure for an engine result ret, returning its mapped
// status. An engine that failed without an error line (an operation this
// chip does not support traces nothing) leaves the status text instead of a
// bare card prefix.
jvx_status_e jvx_fwupdate_fail(const jvx_card_handle_s* handle, jvx_fwupdate_trace_cb_ctxt_s* ctxt,
                               sdk::sdk_ret_t ret, std::string& error);
