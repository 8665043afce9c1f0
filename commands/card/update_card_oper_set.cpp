#include "commands/card/update_card_oper_set.h"

#include "app/card_flags.h"
#include "commands/cmd_not_available.h"

using Cobalt::detail::Command;

void UpdateCardOperSetCommand::RegisterFlags() {
    register_card_flags(this, {.kind = CARD_FLAGS_OWN, .nic_card = true});
    Command::AddFlag(
        this, &name, "name",
        {.shorthand = "n", .usage = "Specify card operational set name", .value_name = "Card operational set name"});
}

int UpdateCardOperSetCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
