#include "commands/pipeline/show_internal_table_checksum.h"

#include "app/runtime/card_flags.h"
#include "commands/cmd_not_available.h"

void ShowPipelineInternalTableChecksum::RegisterFlags() { register_card_flags(this, {.kind = CARD_FLAGS_OWN}); }

int ShowPipelineInternalTableChecksum::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
