#include "commands/card/show_env.h"

#include "app/card_flags.h"
#include "commands/cmd_not_available.h"

using Cobalt::detail::Command;

void ShowEnvCommand::RegisterFlags() {
    register_card_flags(this, &card, &bdf, CARD_FLAGS_OWN);
    Command::AddFlag(this, &json, "json", "j", "Show environment in json format");
}

int ShowEnvCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
