// Installing a firmware package on a card, and switching the card's device
// configuration to another card profile without a package.
//
// Both run in the card's worker thread after fwupdate_init and keep the
// caller's progress byte and stage text current for its display thread; they
// print nothing and report through their status and the engine's trace.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_install.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_progress.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fwupdate_state.h"
#include "sdk/include/sdk/sdk_ret.h"

// Installs the package req->image_path: the firmware req->component_list
// names ("all" or empty: the whole package; "goldfw": the gold firmware).
// Every check (card profile, package readability, manifests, compatibility,
// install list, image digests, the installers' plan checked as a dry run)
// passes before the first erase; a full update ends with the card set to boot the bank
// its SUC does not run. Unless req->reset, success leaves progress 100 and
// stage "Done" (the caller reports completion after its reset otherwise).
//
// 0 installed; 11 a step had nothing to do (success for every caller); 2 the
// gold firmware was asked for and the package has none; 255 one of the
// flow's own checks failed; else the failing step's status. After the card
// side was opened, any failure aborts it (once the caller's time-out flag is
// set, the abort's answer is waited for 5 s at most, and the trace says so);
// the work directory is emptied and the card channel closed on every path
// past the card profile check.
sdk::sdk_ret_t firmware_update(fw_session_s& ses, firmware_update_req_s* req, fw_progress_t* progress,
                               fw_stage_s& stage);

// Carries out a plan (fw_install.h) in order: its lines written, its
// images erased, written and verified (each by its partition's weight), its
// pauses taken. An image that fails writes its installer's caller line and
// ends the run with its status, unless the install list goes on past it
// (fw_install_step_failed). 0 when every step passed.
sdk::sdk_ret_t fw_plan_run(const fw_session_s& ses, const fw_plan_s& plan, const fw_weights_t& weights,
                           const std::atomic<bool>& timeout, fw_progress_t& progress, fw_stage_s& stage);

// Installs what walk plans, as it plans it: a plan built just before it
// runs (not ahead), then run. The run's status when it failed, else the
// walk's.
sdk::sdk_ret_t fw_plan_install(fw_session_s& ses, const std::function<sdk::sdk_ret_t(fw_plan_s&)>& walk,
                               const fw_weights_t& weights, const std::atomic<bool>& timeout, fw_progress_t& progress,
                               fw_stage_s& stage);

struct fwupdate_device_config_upd_req_s {
    std::string profile_name;  // the card profile to switch to
    // Read by the flash requests after each wait; the caller binds its own
    // flag, which another thread (the caller's deadline) may set, after which
    // they end with 39.
    fw_timeout_flag_s timeout;
};

// Writes the device configuration of req->profile_name, from the files the
// last installed package left in the card's configuration folder, into
// "soc-dtb" (progress up by 90), then sets the card to boot the bank its SUC
// does not run. Both main firmware banks must hold the same version first
// (else 255, nothing written). 0, else the failing step's status.
sdk::sdk_ret_t fwupdate_device_config_update(fw_session_s& ses, fwupdate_device_config_upd_req_s* req,
                                             fw_progress_t* progress, fw_stage_s& stage);
