#include "commands/card/update_card.h"

#include "commands/card/update_card_config_pref.h"
#include "commands/cmd_not_available.h"

using Cobalt::detail::Command;
using Cobalt::detail::Convert;

void UpdateCardCommand::CreateChildren(std::shared_ptr<Command> node) {
    node->AddCommand(Convert<UpdateConfigPreferenceCommand>{}());
}

int UpdateCardCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
