// tarvok update card config-preference (hidden): stores a configuration
// preference mode on each card, after the operator has confirmed the switch.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/card.h"
#include "app/card_cmd.h"
#include "cli/cobalt.h"

class UpdateConfigPreferenceCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    bool yes;
    bool workload;
    bool provider;

    static constexpr Cobalt::CommandInfo info{.use = "config-preference",
                                              .description = "Update config preference mode"};

    bool Hidden() { return true; }
    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

struct card_config_preference_update_ctxt_s : card_thread_ctxt_s {
    uint8_t preference = 0;  // CARD_CONFIG_PREFERENCE_WORKLOAD or _PROVIDER, set before the worker starts
};

// One CARD_CONFIG_PREFERNCE_UPDATE: status 0, or -1 with the card-prefixed text.
void card_config_preference_update_cb(card_config_preference_update_ctxt_s& ctxt);
