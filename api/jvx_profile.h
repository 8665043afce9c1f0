// Card profiles: the profile file (card_profile.json), the profiles a
// package offers or a card keeps, and switching a card to another profile.
//
// A profile names a device configuration and a breakout mode per front-panel
// port. The firmware engine keeps a copy of the active package's profile file
// and the active profile's name ("card.conf") in the card's directory below
// the configuration directory; a card without them runs "default".
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "api/jvx_card_handle.h"
#include "api/jvx_status.h"
#include "api/jvx_util.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_progress.h"

struct jvx_port_profile_cfg_s {
    uint32_t port = 0;
    jvx_port_breakout_mode_e breakout_mode = JVX_PORT_BREAKOUT_MODE_NONE;
};

struct jvx_card_profile_s {
    std::string name;
    std::string description;
    std::string device_config;
    std::vector<jvx_port_profile_cfg_s> ports;  // in file order
};

// Appends the profiles of json whose name equals name_filter (every profile
// when it is empty) to profiles. 0, or 11 at the first port number that is 0,
// missing or no number (profiles appended before it stay). A document that
// is not JSON, lacks "profile", or has a port without "breakout_mode" throws
// boost::property_tree::ptree_error: each caller decides what that means.
jvx_status_e jvx_parse_card_profile_json(const std::string& json, const std::string& name_filter,
                                         std::vector<jvx_card_profile_s>& profiles);

struct jvx_card_profile_get_req_s {
    jvx_card_handle_s handle;  // not looked at when image is set
    std::string image;         // firmware package; empty: the card's own files
    bool active_only = false;  // card files only: just the active profile
};
struct jvx_card_profile_get_rsp_s {
    std::string error;
    std::vector<jvx_card_profile_s> profiles;
};

// The profiles of a package (8 when it is unreadable or has no profile file,
// 11 when the file does not parse), or of a card: a card whose files are
// missing or unreadable has the one built-in profile "default".
jvx_status_e jvx_card_profile_get(jvx_card_profile_get_req_s* req, jvx_card_profile_get_rsp_s* rsp);

struct jvx_card_profile_upd_req_s {
    jvx_card_handle_s handle;
    std::string image;         // firmware package; empty: keep the firmware, change the device configuration
    std::string profile_name;
    // The engine flag: the command's time-out mark. The engine's waits read it
    // in place, so a deadline that sets it while an erase, write or verify
    // waits ends the update (39).
    std::atomic<bool> timed_out{false};
};
// Written by the update (and the engine) while the caller's display thread
// reads stage and progress; error and log are complete once the call returns.
struct jvx_card_profile_upd_rsp_s {
    std::string error;
    std::string log;            // the engine's trace lines of the call, each ending in "\n"
    fw_stage_s stage;           // the caller sets "Pre-processing" before the call
    fw_progress_t progress{0};  // percent of the engine's current step
};

// Switches the card to the profile: the device configuration (with the
// package's firmware when one is given), the profile's port breakout modes,
// the engine's record of the active profile, then the card's reset cycle. A
// card on its gold firmware without a package is only activated, not reset.
// 24 when the card already runs the profile; 27 and 28 when the card came
// back badly from the reset. Runs for minutes.
jvx_status_e jvx_card_profile_update(jvx_card_profile_upd_req_s* req, jvx_card_profile_upd_rsp_s* rsp);
