#include "commands/card/update_card_oper_set.h"

#include "commands/cmd_not_available.h"

using Cobalt::detail::Command;

void UpdateCardOperSetCommand::RegisterFlags() {
    Command::AddFlag(this, &card, "card",
                     {.shorthand = "c",
                      .usage = "Specify NIC/card UUIDs as comma separated list",
                      .value_name = "card-uuid1, card-uuid2, ..."});
    Command::AddFlag(this, &bdf, "bdf",
                     {.shorthand = "b",
                      .usage = "Specify NIC/card PCIe BDFs as comma separated list",
                      .value_name = "card-bdf1, card-bdf2, ..."});
    Command::AddFlag(
        this, &name, "name",
        {.shorthand = "n", .usage = "Specify card operational set name", .value_name = "Card operational set name"});
}

int UpdateCardOperSetCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
