// Card profiles: which named configuration of the card (port breakouts,
// device and memory configuration) is active, and what a package offers for
// it.
//
// The active profile is <conf dir>/<bdf>/card.conf, one JSON object
// {"card-profile": NAME}; absent means "default". Beside it the last
// activated package's card_profile.json is kept. Both change only through
// fwupdate_activate_profile, always through a ".tmp" file and a rename.
//
// Everything runs in the card's worker thread after fwupdate_init. No shell
// line carries a path, a package or a profile name: tar and jq run from
// argument vectors.
#pragma once

#include <string>

#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fwupdate_state.h"
#include "sdk/include/sdk/sdk_ret.h"

// What the profile update of the adapter API asks for.
struct fwupdate_activate_profile_req_s {
    std::string image_path;    // package; empty: no package given
    std::string profile_name;  // the profile to activate
};
struct fwupdate_activate_profile_rsp_s {};

// The value of key (a JSON processor path such as ".profile[0].name") in
// file, as text. 0; 51 when the file cannot be opened (value untouched);
// 255 when the processor fails; 4 when the value is empty or null.
sdk::sdk_ret_t json_value_get(std::string key, std::string file, std::string& value);

// The device configuration (and memory configuration, empty when the
// profile has none) of the profile named exactly profile in a
// card_profile.json. 0; 2 when the file has no such profile; else the
// failing read's status.
sdk::sdk_ret_t card_profile_device_memory_config_get(const fw_session_s& ses, std::string profile, std::string path,
                                                     std::string& device_config, std::string& memory_config);

// Whether the package holds the member <chip>/card_profile.json, the chip
// being the card's (fw_session_s::card_info.asic).
bool package_has_card_profile(const fw_session_s& ses, std::string package);

// The package's card profile file: the first member whose last path
// element is card_profile.json (0, else 255), and its bytes into path, a
// file root writes (opened without following a link; 0, else 255).
sdk::sdk_ret_t package_card_profile_member(const std::string& package, std::string& member);
sdk::sdk_ret_t package_card_profile_extract(const std::string& package, const std::string& path);

// Before a package is installed: whether it supports the card's requested
// (req->profile_name) or active profile, and that profile's device and
// memory configuration. Skipped (0, outputs untouched) when the list names
// "goldfw". When the profile comes from card.conf, req->profile_name is set
// to it. A failed extraction or lookup empties the work directory and closes
// the thread's flash channel.
sdk::sdk_ret_t get_card_profile(const fw_session_s& ses, firmware_update_req_s* req, std::string& device_config,
                                std::string& memory_config);

// Makes the profile the card's active one: stores the package's
// card_profile.json (before card.conf names the profile) and writes card.conf
// when it names another profile. "default" without any profile file removes
// both. 0; 2 when there is no profile file to use; 255 for a folder, write
// or rename failure.
sdk::sdk_ret_t fwupdate_activate_profile(const fw_session_s& ses, fwupdate_activate_profile_req_s* req,
                                         fwupdate_activate_profile_rsp_s* rsp);
