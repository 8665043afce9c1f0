// tarvok debug update firmware: chooses the image each selected card boots
// next (main partition A or B, or the golden firmware). Nothing is written to
// flash; only the card's boot selection changes, under the card's lock so
// that it never overlaps an update or reset of the same card. With
// FWUPDATE_LEGACY in the environment the maker's host firmware tool (kelvast)
// makes the change in place of the firmware engine.
//
// The node holds the --card and --bdf of its whole subtree; the secure-boot
// commands below it (debug_update_firmware_secure_boot.h) read them by name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "api/jvx_card_handle.h"
#include "app/runtime/card_cmd.h"
#include "cli/cobalt.h"

class DebugUpdateFirmwareCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    std::string next_boot_image;

    static constexpr Cobalt::CommandInfo info{.use = "firmware", .description = "Debug update firmware"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

struct next_boot_image_ctxt_s {
    jvx_card_handle_s handle;
    int32_t status = 0;  // 0, -1, the lock's result, or the host tool's exit code (raw wait status after a signal)
    std::string error;   // card-prefixed where it names the card; empty when nothing is to be said
    std::string next_boot_image;  // "fw-a", "fw-b" or "fw-gold"
};

// The name the host tool knows an image by: "mainfwa", "mainfwb", "goldfw",
// or "unknown" for any other.
const char* next_boot_image_legacy_name(const std::string& image);

// One card's boot selection, through the firmware engine or the host tool;
// the outcome in the context. The runner holds the card's lock around it.
void next_boot_image_update_cb(next_boot_image_ctxt_s& ctxt);
