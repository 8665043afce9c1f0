#include "commands/pipeline/show_internal_rdma_drop.h"

#include "app/runtime/card_flags.h"
#include "commands/cmd_not_available.h"

void ShowInternalRdmaDropCommand::RegisterFlags() { register_card_flags(this); }

int ShowInternalRdmaDropCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
