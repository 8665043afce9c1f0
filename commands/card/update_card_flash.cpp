/*
 * Builds the flash update command tree: a parent with two children that share flag registration
 * and run logic through two templates. Each child registers card flags and --enable/--disable
 * under the same rules. Its Run passes the enable choice to card_action_run along with its own
 * per-card callback, one for status-register protection and one for flash and CPLD write protect.
 */
#include "commands/card/update_card_flash.h"

#include "app/card_flags.h"
#include "app/card_run.h"
#include "commands/card/show_card_flash.h"

using Cobalt::detail::Command;
using Cobalt::detail::Convert;

namespace {

// Exactly one of --enable and --disable.
constexpr Cobalt::FlagRule k_rules[] = {
    Cobalt::Exclusive("enable", "disable", "ERROR - Cannot specify both \"--enable\" and \"--disable\" \n"),
    Cobalt::OneRequired("enable", "disable", "ERROR - \"--enable\" or \"--disable\" flag is mandatory\n"),
};

// X must have enable and disable bools; both children share k_rules, so their error messages are
// identical.
template <class X>
void register_flash_flags(X* command, const char* enable_usage, const char* disable_usage) {
    register_card_flags(command, {.kind = CARD_FLAGS_OWN});
    Command::AddFlag(command, &command->enable, "enable", {.usage = enable_usage});
    Command::AddFlag(command, &command->disable, "disable", {.usage = disable_usage});
    Command::AddFlagRules(command, k_rules);
}

template <class X>
int flash_protect_update_run(X* command, void (*cb)(card_flash_reg_ctxt_s&)) {
    // Copied first, so the fill lambda captures a value rather than the command; disable is
    // implied by the rules.
    const bool enable = command->enable;
    return card_action_run<card_flash_reg_ctxt_s>(command, {
        .work = {.cb = cb, .timeout_s = 10, .fill = [enable](auto& c) { c.enable = enable; }},
    });
}

}  // namespace

// Only the two children are attached here.
void UpdateCardFlashCommand::CreateChildren(std::shared_ptr<Command> node) {
    node->AddCommand(Convert<UpdateCardFlashStatusRegisterCommand>{}());
    node->AddCommand(Convert<UpdateCardFlashWriteProtectCommand>{}());
}

void UpdateCardFlashStatusRegisterCommand::RegisterFlags() {
    register_flash_flags(this, "Enable write protection in flash using status register",
                         "Disable write protection in flash using status register");
}

int UpdateCardFlashStatusRegisterCommand::Run(const std::vector<std::string>& args) {
    return flash_protect_update_run(this, set_card_flash_status_reg_cb);
}

void UpdateCardFlashWriteProtectCommand::RegisterFlags() {
    register_flash_flags(this, "Enable write protect for flash and CPLD", "Disable write protect for flash and CPLD");
}

int UpdateCardFlashWriteProtectCommand::Run(const std::vector<std::string>& args) {
    return flash_protect_update_run(this, set_card_write_protect_cb);
}
