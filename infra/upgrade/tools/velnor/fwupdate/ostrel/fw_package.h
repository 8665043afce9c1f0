// The checks a firmware package passes before anything of it reaches a
// card: the chip manifest against the package MANIFEST (and both staged in
// the work directory), every image against the chip manifest, the package
// against the card's chip, board and the revoked builds.
//
// All of them run in the card's worker thread after fwupdate_init, read the
// thread's work directory and report through the engine's trace.
#pragma once

#include <string>

#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fwupdate_state.h"
#include "sdk/include/sdk/sdk_ret.h"

// Stages the package's MANIFEST as the work directory's MANIFEST and, once
// its digest matches the one MANIFEST gives, the chip's manifest as
// asic_manifest (the work directory's ASIC_MANIFEST). 0; 255 for a
// MANIFEST that cannot be extracted, an unknown algorithm or a digest that
// differs; else the failing reader's or extraction's status.
sdk::sdk_ret_t verify_package_manifests(const fw_session_s& ses, std::string package, std::string asic_manifest);

// Every firmware object of the staged chip manifest against the session's
// firmware tables, and every image it lists against its digest. 0 after
// "Package file OK"; 2 for an object, type or file object the tables do not
// allow or an unknown image algorithm; 255 for a digest that differs, a file
// object without images or a manifest without content; else a reader's
// status.
sdk::sdk_ret_t verify_package(fw_session_s& ses, std::string package);
// Every entry of one list section ("bitfiles", "fw_cfg", "device_config",
// "oprom") of the staged chip manifest.
sdk::sdk_ret_t verify_file_list_hash(const fw_session_s& ses, std::string package, std::string section);
// Every image of one file object of one firmware object.
sdk::sdk_ret_t verify_fileobj_hash(const fw_session_s& ses, std::string package, std::string fwobj, std::string fileobj,
                                   std::string asic_manifest);

// Whether the staged package may go on the session's card (fw_session_s::asic_name) with
// this board id: the chip list, the board policy, the revoked builds of
// <conf dir>/<chip>/fwcompat-revoked.json. 0, or 255 after the refusal's
// traces.
sdk::sdk_ret_t check_package_compatibility(const fw_session_s& ses, std::string board_id);

// The release tree and build of a software version ("1.2.3-E-45" gives
// "1.2.3-E" and "45"); both empty when the version has no build.
void fw_version_split(const std::string& version, std::string& tree, std::string& build);
