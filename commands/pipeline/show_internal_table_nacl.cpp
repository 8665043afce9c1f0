#include "commands/pipeline/show_internal_table_nacl.h"

#include "app/runtime/card_flags.h"
#include "commands/cmd_not_available.h"

void ShowPipelineInternalTableNacl::RegisterFlags() { register_card_flags(this, {.kind = CARD_FLAGS_OWN}); }

int ShowPipelineInternalTableNacl::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
