#include "commands/pipeline/show_internal_rsq_ring.h"

#include "app/runtime/card_flags.h"
#include "commands/cmd_not_available.h"

void ShowPipelineInternalRSQRingCommand::RegisterFlags() { register_card_flags(this, {.arg_value_names = true}); }

int ShowPipelineInternalRSQRingCommand::Run(const std::vector<std::string>& args) {
    return cmd_not_available(talkback);
}
