#include "commands/pipeline/show_internal_table_lif_properties_h2s.h"

#include "app/runtime/card_flags.h"
#include "commands/cmd_not_available.h"

void ShowPipelineInternalTableLifPropertiesH2s::RegisterFlags() { register_card_flags(this, {.kind = CARD_FLAGS_OWN}); }

int ShowPipelineInternalTableLifPropertiesH2s::Run(const std::vector<std::string>& args) {
    return cmd_not_available(talkback);
}
