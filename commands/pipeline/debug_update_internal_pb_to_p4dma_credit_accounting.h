// tarvok debug update pipeline internal pb-to-p4dma-credit-accounting. Not
// built yet: the node has its final texts and fails when run.
#pragma once

#include <string>
#include <vector>

#include "cli/cobalt.h"

class DebugUpdateInternalPbToP4dmaCreditAccountingCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "pb-to-p4dma-credit-accounting",
                                              .description = "Enable/disable packet buffer to P4DMA accounting"};

    int Run(const std::vector<std::string>& args);
};
