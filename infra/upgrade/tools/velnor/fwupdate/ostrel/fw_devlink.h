// A plain image (boot loader, CPLD) handed to the kernel's devlink interface
// of the card's core-driver function, once per component, with the tool's
// progress lines turned into the caller's progress byte and stage text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_progress.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fwupdate_state.h"
#include "sdk/include/sdk/sdk_ret.h"

// The flash tool rewrites its progress line in place ("[fw.cpld] Writing
// 42%" and a carriage return); it is read in pieces of at most 63 bytes, so a
// line may arrive cut. The parser keeps the component label, the stage word
// and the percentage across pieces.
struct devlink_progress_s {
    std::string label;  // "[cpld]": the last bracketed component, without "fw."
    std::string word;   // "Writing"
    uint8_t progress = 0;

    void piece(std::string_view text);
    std::string stage() const;  // word, a blank, label
};

// Flashes req->image_path by its file name through "devlink dev flash
// pci/<core BDF>", for each of req->component_list ("fw.a35_boot0",
// "fw.cpld"), or once without a component when the list is empty; every
// component must be listed by "devlink dev info" before anything is flashed.
// 0 (progress 100, stage "Done"); 6 when the card has no core-driver
// function; 255 otherwise. Each program's wait ends by the thread's deadline
// or once req->timeout is set.
sdk::sdk_ret_t devlink_firmware_update(const fw_session_s& ses, firmware_update_req_s* req, fw_progress_t* progress,
                                       fw_stage_s& stage);
