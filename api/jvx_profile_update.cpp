// Switching a card to another card profile: the firmware engine installs the
// profile's device configuration, the port service takes the profile's
// breakout modes, the engine records the profile as the active one, and the
// card is reset so that all of it takes effect.
#include <algorithm>

#include <boost/property_tree/ptree.hpp>

#include "api/jvx_card.h"
#include "api/jvx_card_reset.h"
#include "api/jvx_common.h"
#include "api/jvx_fw_bridge.h"
#include "api/jvx_internal.h"
#include "api/jvx_profile.h"
#include "cardmsg/jvx_port_msg.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_profile.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_update_flow.h"
#include "sdk/include/sdk/deadline.h"

namespace pt = boost::property_tree;

namespace {

constexpr uint8_t k_running_gold = 3;  // DEVICE_INFO's running partition

// A port number goes to the card as one byte: a larger one would program
// another port.
constexpr uint32_t k_port_max = 255;

// The profiles the port step will program: those of the package's profile
// file, or of the card's stored one without a package; "default" without a
// profile file keeps the active profile's ports, unbroken. Read before the
// engine writes anything, so that a file that cannot be used stops the update
// while the card is as it was.
jvx_status_e port_profiles_read(const jvx_card_profile_upd_req_s& req, std::vector<jvx_card_profile_s>* profiles,
                                std::string* error) {
    const std::string& bdf = req.handle.bdf;
    std::string json;
    const bool found = req.image.empty()
                           ? jvx_card_profile_file_read(jvx_card_profile_dir(bdf) + JVX_CARD_PROFILE_FILE, &json)
                           : jvx_package_profile_file(req.image, &json);
    jvx_status_e status;
    if (found) {
        try {
            status = jvx_parse_card_profile_json(json, req.profile_name, *profiles);
        } catch (const pt::ptree_error&) {
            status = JVX_STATUS_INVALID_INPUT;
        }
        if (status != JVX_STATUS_OK) {
            *error = jvx_card_error_msg(&req.handle, jvx_profile_parse_failed_text(req.image));
            return status;
        }
    } else if (req.profile_name != JVX_DEFAULT_PROFILE) {
        *error = jvx_card_error_msg(&req.handle, jvx_profile_not_found_text(req.image));
        return JVX_STATUS_NOT_FOUND;
    } else {
        const std::string active = jvx_card_active_profile(bdf);
        try {
            if (!jvx_card_profile_file_read(jvx_card_profile_dir(bdf) + JVX_CARD_PROFILE_FILE, &json)) {
                throw pt::ptree_error("no stored card profiles");
            }
            status = jvx_parse_card_profile_json(json, active, *profiles);
        } catch (const pt::ptree_error&) {
            // Nothing to go by: no port is programmed.
            profiles->clear();
            return JVX_STATUS_OK;
        }
        if (status != JVX_STATUS_OK) {
            *error = jvx_card_error_msg(&req.handle, std::string("ERROR - Failed to parse ") + active + "card profile");
            return status;
        }
        for (auto& p : *profiles) {
            p.name = JVX_DEFAULT_PROFILE;
            for (auto& port : p.ports) port.breakout_mode = JVX_PORT_BREAKOUT_MODE_NONE;
        }
    }
    auto it = std::find_if(profiles->begin(), profiles->end(),
                           [&](const jvx_card_profile_s& p) { return p.name == req.profile_name; });
    if (it != profiles->end()) {
        for (const auto& port : it->ports) {
            if (port.port > k_port_max) {
                *error = jvx_card_error_msg(&req.handle, jvx_profile_parse_failed_text(req.image));
                return JVX_STATUS_INVALID_INPUT;
            }
        }
    }
    return JVX_STATUS_OK;
}

// The breakout mode of every port of the requested profile, on one channel;
// the first failure ends the loop (ports programmed before stay so).
jvx_status_e ports_program(const jvx_card_profile_upd_req_s& req, const std::vector<jvx_card_profile_s>& profiles,
                           jvx_card_profile_upd_rsp_s* rsp) {
    rsp->stage.set("Port Profile");
    jvx_card_channel_s ch;
    jvx_status_e status = jvx_card_msg_open(req.handle, &ch, &rsp->error);
    if (status != JVX_STATUS_OK) return status;
    auto it = std::find_if(profiles.begin(), profiles.end(),
                           [&](const jvx_card_profile_s& p) { return p.name == req.profile_name; });
    if (it == profiles.end()) return JVX_STATUS_OK;
    for (const auto& port : it->ports) {
        port_breakout_mode_update_req_s wreq{static_cast<uint8_t>(port.port),
                                             static_cast<uint8_t>(jvx_port_breakout_mode(port.breakout_mode))};
        port_status_rsp_s wrsp;
        status = jvx_card_msg_exchange(req.handle, &ch, k_port_breakout_mode_update_msg, wreq, &wrsp, &rsp->error);
        if (status != JVX_STATUS_OK) return status;
    }
    return JVX_STATUS_OK;
}

// The configuration step: the package through the engine's installation, or
// without one the device configuration of the card's recorded package data.
sdk::sdk_ret_t config_install(fw_session_s& ses, jvx_card_profile_upd_req_s* req, jvx_card_profile_upd_rsp_s* rsp) {
    if (req->image.empty()) {
        fwupdate_device_config_upd_req_s dreq;
        dreq.profile_name = req->profile_name;
        dreq.timeout.bind(req->timed_out);
        return fwupdate_device_config_update(ses, &dreq, &rsp->progress, rsp->stage);
    }
    firmware_update_req_s ureq;
    ureq.image_path = req->image;
    ureq.profile_name = req->profile_name;
    ureq.timeout.bind(req->timed_out);
    ureq.reset = true;  // the recommission below resets the card
    return firmware_update(ses, &ureq, &rsp->progress, rsp->stage);
}

// Everything up to the reset cycle; *reset: the card is to be reset now.
jvx_status_e profile_install(jvx_card_profile_upd_req_s* req, jvx_card_profile_upd_rsp_s* rsp,
                             jvx_fwupdate_trace_cb_ctxt_s* trace, bool* reset) {
    jvx_status_e status = jvx_card_msg_validate(&req->handle, &rsp->error);
    if (status != JVX_STATUS_OK) return status;
    uint8_t running = 0;
    status = korvex_get_card_running_firmware(req->handle, &running, rsp->error);
    if (status != JVX_STATUS_OK) return status;
    // The gold firmware keeps its ports as they are; without a package it only
    // records the profile, and is not reset.
    const bool gold = running == k_running_gold;
    const bool activate_only = gold && req->image.empty();

    std::vector<jvx_card_profile_s> profiles;
    if (!gold) {
        status = port_profiles_read(*req, &profiles, &rsp->error);
        if (status != JVX_STATUS_OK) return status;
    }

    fw_session_s ses;
    status = jvx_fwupdate_session(&req->handle, trace, ses, rsp->error);
    if (status != JVX_STATUS_OK) return status;

    if (!activate_only) {
        const sdk::sdk_ret_t ret = config_install(ses, req, rsp);
        // 11: the card already runs this profile; nothing more to do.
        if (ret == sdk::SDK_RET_NOOP) return JVX_STATUS_NOOP;
        if (ret != sdk::SDK_RET_OK) return jvx_fwupdate_fail(&req->handle, trace, ret, rsp->error);
        if (!gold) {
            status = ports_program(*req, profiles, rsp);
            if (status != JVX_STATUS_OK) return status;
        }
    }

    rsp->stage.set("Activation");
    fwupdate_activate_profile_req_s areq{req->image, req->profile_name};
    fwupdate_activate_profile_rsp_s arsp;
    const sdk::sdk_ret_t ret = fwupdate_activate_profile(ses, &areq, &arsp);
    if (ret != sdk::SDK_RET_OK) status = jvx_fwupdate_fail(&req->handle, trace, ret, rsp->error);
    rsp->stage.set("Done");
    *reset = status == JVX_STATUS_OK && !activate_only;
    return status;
}

jvx_status_e profile_update(jvx_card_profile_upd_req_s* req, jvx_card_profile_upd_rsp_s* rsp,
                            jvx_fwupdate_trace_cb_ctxt_s* trace) {
    bool reset = false;
    jvx_status_e status;
    {
        // Once the caller marks the time-out, every wait on the card ends at
        // once, whatever the thread's own deadline (which leaves time for a
        // reset cycle). The reset cycle is not cut short: a card left between
        // its removal and its rescan would be lost to the host.
        sdk::stop_scope stop(&req->timed_out);
        status = profile_install(req, rsp, trace, &reset);
    }
    if (!reset) return status;
    return jvx_card_recommission(req->handle, rsp->stage, rsp->error);
}

}  // namespace

jvx_status_e jvx_card_profile_update(jvx_card_profile_upd_req_s* req, jvx_card_profile_upd_rsp_s* rsp) {
    jvx_fwupdate_trace_cb_ctxt_s trace;
    const jvx_status_e status = profile_update(req, rsp, &trace);
    rsp->log = trace.trace;
    return status;
}
