#include "commands/card/clear_card_flash.h"

#include "commands/cmd_not_available.h"

using Cobalt::detail::Command;

void ClearCardFlashCommand::RegisterFlags() {
    Command::AddFlag(this, &persistent_logs, "persistent-logs", {.usage = "Clear persistent logs from flash"});
    Command::AddFlag(this, &user_data, "user-data", {.usage = "Clear user data from flash"});
}

int ClearCardFlashCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
