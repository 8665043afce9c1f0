// tarvok debug update pipeline internal pb-to-p4dma-credit-accounting: the
// packet buffer to P4DMA credit accounting switch, which no card offers; the
// command always fails, touching no card.
#pragma once

#include <string>
#include <vector>

#include "app/runtime/card_cmd.h"
#include "cli/cobalt.h"

class DebugUpdateInternalPbToP4dmaCreditAccountingCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;  // --card and --bdf are card_cmd_s's
    bool enable = false;
    bool disable = false;

    static constexpr Cobalt::CommandInfo info{.use = "pb-to-p4dma-credit-accounting",
                                              .description = "Enable/disable packet buffer to P4DMA accounting"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};
