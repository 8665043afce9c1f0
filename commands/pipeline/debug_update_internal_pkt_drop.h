// tarvok debug update pipeline internal packet-drop: turns the chip's packet
// drop on, with a drop frequency, or off, on every selected card.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/runtime/card_cmd.h"
#include "cli/cobalt.h"

class DebugUpdateInternalPktDropCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;  // --card and --bdf are card_cmd_s's
    bool enable = false;
    bool disable = false;
    uint32_t frequency = 0;

    static constexpr Cobalt::CommandInfo info{.use = "packet-drop", .description = "packet drop commands"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};
