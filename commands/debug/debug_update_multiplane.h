// tarvok debug update multiplane (hidden): writes a 16-bit multiplane status
// bitmap into each card.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/runtime/card.h"
#include "app/runtime/card_cmd.h"
#include "cli/cobalt.h"

class DebugUpdateMultiplaneStatusCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    uint32_t status;

    static constexpr Cobalt::CommandInfo info{.use = "multiplane", .description = "Update the multiplane status"};

    bool Hidden() { return true; }
    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

struct multiplane_status_update_ctxt_s : card_thread_ctxt_s {
    uint16_t bmp = 0;
};

// One MULTIPLANE_BMP_UPDATE: status 0, or -1 with the card-prefixed text.
void multiplane_status_update_cb(multiplane_status_update_ctxt_s& ctxt);
