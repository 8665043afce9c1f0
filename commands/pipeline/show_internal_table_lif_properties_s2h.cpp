#include "commands/pipeline/show_internal_table_lif_properties_s2h.h"

#include "app/runtime/card_flags.h"
#include "commands/cmd_not_available.h"

void ShowPipelineInternalTableLifPropertiesS2H::RegisterFlags() { register_card_flags(this, {.kind = CARD_FLAGS_OWN}); }

int ShowPipelineInternalTableLifPropertiesS2H::Run(const std::vector<std::string>& args) {
    return cmd_not_available(talkback);
}
