#include "commands/pipeline/show_internal_auto_clear.h"

#include "app/runtime/card_flags.h"
#include "commands/cmd_not_available.h"

void ShowPipelineInternalAutoClearCommand::RegisterFlags() { register_card_flags(this); }

int ShowPipelineInternalAutoClearCommand::Run(const std::vector<std::string>& args) {
    return cmd_not_available(talkback);
}
