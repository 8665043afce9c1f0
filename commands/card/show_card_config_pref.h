// tarvok show card config-preference (hidden): each card's configuration
// preference mode, workload or provider driven.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/card.h"
#include "app/card_cmd.h"
#include "app/output.h"
#include "cli/cobalt.h"

class ShowConfigPreferenceCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "config-preference", .description = "Show config preference mode"};

    bool Hidden() { return true; }
    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

struct card_config_preference_get_ctxt_s : card_thread_ctxt_s {
    uint8_t preference = 0;
};

void card_config_preference_get_cb(card_config_preference_get_ctxt_s& ctxt);
// The fields of one card: table columns and JSON keys.
void card_config_preference_row(out_fields_s& out, const card_config_preference_get_ctxt_s& c);

// "workload", "provider", or "none" for any other code.
const char* card_config_preference_str(uint8_t preference);
