#include "commands/firmware/debug_update_firmware_secure_boot.h"

#include <cstdio>

#include "api/jvx_fw_flash.h"
#include "app/runtime/card_run.h"
#include "app/runtime/operator_answer.h"
#include "commands/cmd_not_available.h"

using Cobalt::detail::Command;

namespace {

constexpr Cobalt::FlagRule k_switch_rules[] = {
    Cobalt::Exclusive("enable", "disable", "ERROR - Specify either --enable or --disable, not both\n"),
    Cobalt::OneRequired("enable", "disable", "ERROR - Specify enable or disable \n"),
};

// The operator's go-ahead: 0, or -1 after "Exiting...". Only the answer's
// first word counts.
int secure_boot_confirm() {
    fputs("WARNING: Failure to install signed Korvex Software images can cause the adapter to become inoperable. "
          "Refer to the user guide to ensure correct enablement of secure boot.\n",
          stdout);
    fputs("Do you want to continue? (yes/no): ", stdout);
    fflush(stdout);
    if (operator_answer_word(stdin) == "yes") return 0;
    fputs("Exiting...\n", stdout);
    return -1;
}

}  // namespace

void DebugUpdateFirmwareSecureBootCmd::RegisterFlags() {
    Command::AddFlag(this, &enable, "enable", {.usage = "Enable secure boot"});
    Command::AddFlag(this, &disable, "disable", {.usage = "Disable secure boot"});
    Command::AddFlagRules(this, k_switch_rules);
}

void register_boot_alternate_partition_flag(Cobalt::detail::CommandObject object, bool* member) {
    Command::AddFlag(object, member, "boot-alternate-partition",
                     {.usage = "Set next boot image to alternate partition (applicable only for warm reboot)"});
}

void DebugUpdateFwSecureBootSarnocCmd::RegisterFlags() {
    register_boot_alternate_partition_flag(this, &boot_alternate_partition);
}

void DebugUpdateFwSecureBootBl1Cmd::RegisterFlags() {
    register_boot_alternate_partition_flag(this, &boot_alternate_partition);
}

void DebugUpdateFwSecureBootCommitLCSCmd::RegisterFlags() {
    Command::AddFlag(this, &production, "production", {.usage = "Set life cycle state to production"});
    Command::AddFlag(this, &log_file, "log-file",
                     {.shorthand = "l", .usage = "Specify file to save production commit logs", .value_name = "log-file"});
}

void DebugUpdateFwSecureBootCommitARCounterCmd::RegisterFlags() {
    Command::AddFlag(this, &bootloader1, "bootloader-1", {.usage = "Set bootloader-1 anti rollback counter"});
    Command::AddFlag(this, &sarnoc, "sarnoc", {.usage = "Set sarnoc anti rollback counter"});
}

void secure_boot_enable_cb(secure_boot_card_ctxt_s& ctxt) {
    ctxt.status = 0;
    jvx_card_secure_boot_update_req_s req{.handle = {.uuid = ctxt.card.uuid, .bdf = ctxt.card.bdf},
                                          .enable = ctxt.option};
    jvx_card_secure_boot_update_rsp_s rsp;
    if (jvx_card_secure_boot_update(&req, &rsp) != JVX_STATUS_OK) {
        ctxt.status = -1;
        ctxt.error = rsp.error;
    }
}

int DebugUpdateFirmwareSecureBootCmd::Run(const std::vector<std::string>& args) {
    // Asked before the cards are selected: the command's deadline starts
    // after the answer.
    if (secure_boot_confirm() != 0) return -1;
    const uint8_t option = enable ? 1 : 0;
    return card_action_run<secure_boot_card_ctxt_s>(this, {
        .work = {.cb = secure_boot_enable_cb,
                 .timeout_s = 900,
                 .fill = [option](secure_boot_card_ctxt_s& c) { c.option = option; }},
    });
}

int DebugUpdateFwSecureBootSarnocCmd::Run(const std::vector<std::string>& args) {
    return cmd_not_available(talkback);
}

int DebugUpdateFwSecureBootBl1Cmd::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }

int DebugUpdateFwSecureBootCommitLCSCmd::Run(const std::vector<std::string>& args) {
    return cmd_not_available(talkback);
}

int DebugUpdateFwSecureBootCommitARCounterCmd::Run(const std::vector<std::string>& args) {
    return cmd_not_available(talkback);
}
