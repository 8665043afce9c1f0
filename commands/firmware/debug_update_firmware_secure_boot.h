// tarvok debug update firmware secure-boot and the commands below it: secure
// boot switched on or off (after the operator has confirmed), the sarnoc
// firmware and bootloader-1 started from their alternate partitions, and the
// commits of the production life-cycle state and of the anti-rollback
// counters. Every one of them works on the cards the --card and --bdf of the
// "firmware" node above name.
//
// Not built yet: sarnoc, bootloader-1, life-cycle-state and
// anti-rollback-counter have their final texts and flags and fail when run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/runtime/card.h"
#include "app/runtime/card_cmd.h"
#include "cli/cobalt.h"

class DebugUpdateFirmwareSecureBootCmd : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    bool enable;
    bool disable;

    static constexpr Cobalt::CommandInfo info{.use = "secure-boot", .description = "Update secure-boot information"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

class DebugUpdateFwSecureBootSarnocCmd : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    bool boot_alternate_partition;

    static constexpr Cobalt::CommandInfo info{.use = "sarnoc", .description = "Debug update sarnoc firmware"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

class DebugUpdateFwSecureBootBl1Cmd : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    bool boot_alternate_partition;

    static constexpr Cobalt::CommandInfo info{.use = "bootloader-1",
                                              .description = "Debug update bootloader-1 firmware"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

// No Run: naming it prints its usage and fails.
class DebugUpdateFwSecureBootCommitCmd {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "commit", .description = "Update secure-boot information"};
};

class DebugUpdateFwSecureBootCommitLCSCmd : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    bool production;
    std::string log_file;

    static constexpr Cobalt::CommandInfo info{.use = "life-cycle-state",
                                              .description = "Debug update secure boot life cycle state"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

class DebugUpdateFwSecureBootCommitARCounterCmd : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    bool sarnoc;
    bool bootloader1;

    static constexpr Cobalt::CommandInfo info{.use = "anti-rollback-counter",
                                              .description = "Debug update secure boot anti rollback counter"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

// --boot-alternate-partition of the sarnoc and bootloader-1 nodes.
void register_boot_alternate_partition_flag(Cobalt::detail::CommandObject object, bool* member);

// One card of the secure-boot switch, and of the partition commands.
struct secure_boot_card_ctxt_s {
    card_s card;
    uint8_t option = 0;  // the switch: 1 enable, 0 disable; the partition commands' --boot-alternate-partition
    int32_t status = 0;
    std::string error;  // card-prefixed where it names the card; empty when nothing is to be said
};

// Secure boot on or off (the option byte) on one card through the firmware
// engine: status 0, or -1 with the engine's text.
void secure_boot_enable_cb(secure_boot_card_ctxt_s& ctxt);
