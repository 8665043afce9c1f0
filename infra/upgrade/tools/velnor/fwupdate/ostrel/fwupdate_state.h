// A firmware-update session: what one card's worker keeps while it works on
// the card, and the two records that cross into the engine.
//
// fwupdate_init fills the worker's session record from
// fwupdate_init_params_s; every later engine call is handed that record and
// finds the card, its directories and the card information there. The
// workers of different cards own different records, so they never see each
// other's session.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "base/root_dir.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_progress.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_tables.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fwupdate_trace.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/rfc.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/rfc_records.h"
#include "sdk/include/sdk/sdk_ret.h"

// Handed to fwupdate_init by value; owns its texts.
struct fwupdate_init_params_s {
    std::string bdf;           // the card's PCIe BDF
    std::string kvd_core_bdf;  // the card's core-driver function; empty when not found
    std::string oper_dir;
    std::string conf_dir;
    uint32_t trace_level = 0;  // highest level delivered
    fwupdate_trace_cb_t trace_cb = nullptr;
    void* trace_cb_ctxt = nullptr;
};

// A request's time-out flag, read by every waiting flash request after each
// wait: another thread (the caller's deadline) may set it, after which the
// request ends with 39. The request's own until a builder binds the flag of
// its caller, which the engine then reads by reference:
//
//   req.timeout.bind(api_req->timeout);
//   rfc_flash_write(partition, path, bdf, req.timeout);
class fw_timeout_flag_s {
  public:
    fw_timeout_flag_s() = default;
    fw_timeout_flag_s(const fw_timeout_flag_s&) = delete;
    fw_timeout_flag_s& operator=(const fw_timeout_flag_s&) = delete;

    void bind(const std::atomic<bool>& flag) { at_ = &flag; }
    const std::atomic<bool>& get() const { return *at_; }
    operator const std::atomic<bool>&() const { return *at_; }
    bool load() const { return at_->load(); }

  private:
    std::atomic<bool> own_{false};
    const std::atomic<bool>* at_ = &own_;
};

// The request of every engine update operation, owned by its builder.
struct firmware_update_req_s {
    std::string image_path;                   // package, image or CPLD file on the host
    std::vector<std::string> component_list;  // firmware names; empty: the whole package
    std::string profile_name;                 // card profile asked for, or the active one
    fw_timeout_flag_s timeout;
    bool cpld_force = false;  // VELNOR_CPLD_FORCE_UPDATE was present
    bool reset = false;       // the caller resets the card after a successful update
    bool force = false;       // ignore version checks
    bool slot_flag = false;   // slot holds a secure firmware slot
    int32_t slot = 0;
    bool all = false;
    uint8_t port = 0;  // transceiver port
    fwupdate_progress_cb_t progress_cb = nullptr;
    void* progress_cb_ctxt = nullptr;
};

struct fwupdate_secure_image_info_s {
    bool rev3 = false;  // nothing sets it: a running card counts as revision 2
};

// The image digests verify_package computes ahead (fw_package_verify.cpp).
class fw_digest_pool_s;

// One card's session, made by fwupdate_init and owned by the card's worker.
struct fw_session_s {
    std::string oper_dir;
    std::string conf_dir;
    std::string asic_name;     // from the card information, for the compatibility check
    std::string bdf;           // every client request of the session names it
    std::string kvd_core_bdf;  // for the devlink update
    std::string workdir;       // <oper>/fwupgrade/<bdf>/: the package work area
    rfc_card_info_s card_info;
    uint8_t test_env = 0;  // low 8 bits of FWUPDATE_TEST_ENV
    rfc_image_version_info_u image_versions;
    fwupdate_secure_image_info_s secure_image_info;
    const fw_rev_tables_s* tables = &fw_rev_tables_none();  // the package revision's (fw_tables.h)
    fw_trace_sink_s trace;  // the engine's trace (fwupdate_trace.h)
    rfc_client_s rfc;       // the remote flash client every card request of the session goes through
    fw_digest_pool_s* digests = nullptr;  // while verify_package runs
};

// Opens the session ses for the card params names: directories (<oper>/<bdf>,
// the work directory <oper>/fwupgrade/<bdf>/, <conf>/<bdf>/), trace,
// FWUPDATE_TEST_ENV, the remote flash client, the card information into
// ses.card_info. 0; 255 for a directory or the simulated failure; else the
// failing request's status. Every other engine call of the session comes
// after it and is handed ses; a second call sets ses up afresh.
sdk::sdk_ret_t fwupdate_init(fwupdate_init_params_s params, fw_session_s& ses);

// The session card's directory <oper>/<bdf> and its work directory
// <oper>/fwupgrade/<bdf>: every directory from the operational one down
// entered without following a link and kept only when it is root's alone
// (root_dir_open). Empty, with errno and *why (may be null) set, when one is
// refused or (ROOT_DIR_FIND) missing, or before a session.
root_dir_s fw_card_dir(const fw_session_s& ses, root_dir_make_e make = ROOT_DIR_FIND, std::string* why = nullptr);
root_dir_s fw_workdir(const fw_session_s& ses, root_dir_make_e make = ROOT_DIR_FIND, std::string* why = nullptr);

// Clean-up of an installation.
// Removes <oper>/<bdf>/<name>.txt, a request's answer file; a missing file is
// no error.
void fw_oper_record_remove(const fw_session_s& ses, const std::string& name);
// Empties the session's work directory <oper>/fwupgrade/<bdf>/ in-process,
// following no symlink; anything else (no session yet, a work directory
// text of another shape) is left alone.
void fw_workdir_clean(const fw_session_s& ses);
