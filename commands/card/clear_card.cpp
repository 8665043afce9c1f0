#include "commands/card/clear_card.h"

#include "app/card_flags.h"
#include "commands/card/clear_card_interrupts.h"
#include "commands/cmd_not_available.h"

void ClearCardCommand::RegisterFlags() { register_card_flags(this); }

void ClearCardCommand::CreateChildren(std::shared_ptr<Cobalt::detail::Command> node) {
    node->AddCommand(Cobalt::detail::Convert<ClearCardInterruptsCommand>{}());
}

int ClearCardCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
