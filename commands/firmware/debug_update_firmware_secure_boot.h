// tarvok debug update firmware secure-boot and the commands below it: secure
// boot switched on or off (after the operator has confirmed), the sarnoc
// firmware and bootloader-1 started from their alternate partitions, and the
// commits of the production life-cycle state and of the anti-rollback
// counters. Every one of them works on the cards the --card and --bdf of the
// "firmware" node above name.
//
// The partition switches are one request to the card's flash service each,
// sent by the command itself and under no lock; the commits go through the
// firmware engine, and only the life-cycle commit holds the card's lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "api/jvx_card_handle.h"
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
    std::shared_ptr<FILE> log_fp;  // --log-file, opened once the cards are chosen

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

// --boot-alternate-partition of the sarnoc and bootloader-1 nodes, and its
// rule: the flag must be given.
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

// The next boot partition of one image switched to its alternate: the sarnoc
// firmware's, bootloader-1's. Status 0, or -1 with the card-prefixed text.
void secure_image_partition_update_cb(secure_boot_card_ctxt_s& ctxt);
void secure_image_info_update_cb(secure_boot_card_ctxt_s& ctxt);

// One card of the anti-rollback counter commit.
struct secure_boot_commit_ctxt_s {
    jvx_card_handle_s handle;
    uint8_t bootloader1 = 0;
    uint8_t sarnoc = 0;
    int32_t status = 0;
    std::string error;  // the engine's text
};

// The counter the flags name committed through the firmware engine.
void secure_boot_arcounter_commit_cb(secure_boot_commit_ctxt_s& ctxt);

// One card of the life-cycle commit.
struct secure_boot_lcs_ctxt_s {
    jvx_card_handle_s handle;
    uint8_t production = 0;
    int32_t status = 0;  // 0, -1, or the lock's result
    std::string error;   // card-prefixed where it names the card
    std::string output;  // the engine's transcript of the call, for --log-file
    // Set by the progress table once the time-out has passed while the
    // worker still runs: the card is reported timed out whatever it ends with.
    std::atomic<bool> timed_out{false};
};

// The production life-cycle state committed through the firmware engine; the
// runner holds the card's lock around it.
void secure_boot_update_cb(secure_boot_lcs_ctxt_s& ctxt);
