// tarvok debug update pipeline internal invalidate-coalesce: turns the chip's
// invalidate coalescing on, with a time-out in nanoseconds, or off, on every
// selected card.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/runtime/card_cmd.h"
#include "cli/cobalt.h"

class DebugUpdateInternalInvalidateCoalesceCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;  // --card and --bdf are card_cmd_s's
    bool enable = false;
    bool disable = false;
    uint32_t timeout = 0;

    static constexpr Cobalt::CommandInfo info{.use = "invalidate-coalesce",
                                              .description = "invalidate coalesce commands"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};
