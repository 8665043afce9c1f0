#include "commands/card/show_card_oper_set.h"

#include "commands/cmd_not_available.h"

using Cobalt::detail::Command;

void ShowCardOperSetCommand::RegisterFlags() {
    Command::AddFlag(this, &json, "json", {.shorthand = "j", .usage = "Show card operational set in json format"});
}

int ShowCardOperSetCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
