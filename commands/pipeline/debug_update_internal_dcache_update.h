// tarvok debug update pipeline internal dcache-update: turns the chip's dcache
// updates on or off on every selected card.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/runtime/card_cmd.h"
#include "cli/cobalt.h"

class DebugUpdateInternalDcacheUpdateCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;  // --card and --bdf are card_cmd_s's
    bool enable = false;
    bool disable = false;
    bool dynamic = false;

    static constexpr Cobalt::CommandInfo info{.use = "dcache-update", .description = "dcache update commands"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};
