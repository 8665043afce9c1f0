// tarvok show version: the versions of the firmware images in each card's
// flash (firmware), of the cards' secure-boot chain (firmware internal
// secure-boot, hidden) and of the host software for the cards
// (host-software).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/runtime/card_cmd.h"
#include "app/runtime/fw_version_query.h"
#include "app/runtime/output.h"
#include "cli/cobalt.h"

class ShowVersionCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "version", .description = "show version information"};
};

class ShowVersionFirmwareCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    bool detail;

    static constexpr Cobalt::CommandInfo info{.use = "firmware", .description = "show firmware version"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

class ShowVersionFwInternalCmd {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "internal", .description = "Show firmware internal information"};

    bool Hidden() { return true; }
};

// Takes --card and --bdf of "firmware" above it.
class ShowVersionFwInternalSecBootCmd : public card_cmd_s {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "secure-boot", .description = "Show secure-boot information"};

    int Run(const std::vector<std::string>& args);
};

// One card's secure-boot chain, as its flash service reports it.
struct show_secure_boot_fw_ctxt_s {
    card_s card;
    int32_t status = 0;
    std::string error;            // card-prefixed
    uint8_t secure_boot = 0;      // 0: the secure firmware is not running, nothing more was asked
    uint64_t sarnoc_version = 0;
    uint64_t sarnoc_ar_version = 0;
    uint64_t sarnoc_ar_counter = 0;
    uint8_t sarnoc_current_partition = 0;
    uint8_t sarnoc_next_partition = 0;
    uint64_t bl1_version = 0;
    uint64_t bl1_ar_version = 0;
    uint64_t bl1_ar_counter = 0;
    uint8_t bl1_current_partition = 0;
    uint8_t bl1_next_partition = 0;
    std::string bl31_version;     // as the card wrote it, up to its first NUL
    uint8_t lcs_current = 0;
    uint8_t lcs_next = 0;
    uint32_t fuse = 0;
    uint8_t sarnoc_enable = 0;
    uint8_t bl1_fuse = 0;
};

// The card information's secure-boot byte, then, when it is set, the
// sarnoc, bootloader-1, bootloader-31 and life-cycle records in that order;
// the first failure ends the card.
void show_secure_boot_fw_cb(show_secure_boot_fw_ctxt_s& ctxt);

// "disabled", "open", "soft_prod", "prod", "rip", or "unknown" for any other.
const char* secure_boot_lcs_name(uint8_t lcs);

// One card's block of the view.
void show_secure_boot_fw_text(const show_secure_boot_fw_ctxt_s& c);

class ShowVersionHostSoftwareCommand {
public:
    Cobalt::Talkback talkback;
    bool json;

    static constexpr Cobalt::CommandInfo info{.use = "host-software", .description = "show host software version"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

// The version query of one card (app/runtime/fw_version_query.h), and with
// json its report checked to be JSON: a card whose report is not fails with
// its card-prefixed reason rather than leaving the document unwritable.
void show_version_firmware_cb(show_fw_version_ctxt_s& ctxt);

// One card's block: its running banks' rows (every bank's when none was
// probed, and the gold rows on boards that carry gold), then 85 dashes and
// an empty line; in JSON its "id" and its report under "firmware".
void show_version_firmware_row(out_fields_s& out, const show_fw_version_ctxt_s& c);

// The version of the trace tool from what `zelkar --version` printed: the
// second word of the first line that holds "version" (its only word when it
// has one); empty without such a line.
std::string host_tools_version_parse(const std::string& output);
