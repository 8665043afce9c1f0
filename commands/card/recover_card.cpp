#include "commands/card/recover_card.h"

#include "app/card_flags.h"
#include "commands/cmd_not_available.h"

using Cobalt::detail::Command;

void RecoverCardCommand::RegisterFlags() {
    Command::AddPersistentFlag(this, &bdf, "bdf",
                               {.shorthand = "b", .usage = k_bdf_flag_usage, .value_name = k_bdf_flag_value_name});
    Command::AddFlag(this, &all, "all", {.usage = "Recover all cards"});
}

int RecoverCardCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
