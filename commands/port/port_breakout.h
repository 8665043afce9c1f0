// The breakout mode of the front-panel ports (one wide port, or several
// narrower ones over its lanes), named by physical port number from 1:
// show port breakout and update port breakout, both hidden.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/card.h"
#include "app/card_cmd.h"
#include "app/port_cmd.h"
#include "cli/cobalt.h"

class ShowPortBreakoutCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    uint32_t physical_port;  // 0: every port

    static constexpr Cobalt::CommandInfo info{.use = "breakout", .description = "Show port breakout mode"};

    bool Hidden() { return true; }
    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

class UpdatePortBreakoutCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    uint32_t physical_port;
    uint8_t breakout_mode;
    std::string mode;

    static constexpr Cobalt::CommandInfo info{.use = "breakout", .description = "Update port breakout mode"};

    bool Hidden() { return true; }
    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

// The mode code a --mode text selects (lower case), or -1: "1x400g" and
// "1x800g-8" both name the unbroken port (0).
int port_breakout_mode_code(const std::string& mode);
// The text show port breakout gives a mode code: "None", "2x200g" ...,
// "Unknown" past the known codes.
const char* port_breakout_mode_text(uint8_t code);

struct port_breakout_get_ctxt_s : port_cmd_ctxt_s {
    uint8_t physical_port = 0;  // 0: every port
    uint32_t port_count = 0;    // as the card reported it
    uint8_t modes[9] = {};      // modes[p]: front-panel port p, 1 to 8
};

struct port_breakout_update_ctxt_s : port_cmd_ctxt_s {
    uint8_t physical_port = 0;
    uint8_t breakout_mode = 0;
};

// PORT_BREAKOUT_MODE_GET, PORT_BREAKOUT_MODE_UPDATE: one exchange per card;
// status 0 or 11 succeeds.
void port_breakout_mode_get_cb(port_breakout_get_ctxt_s& ctxt);
void update_port_breakout_mode_cb(port_breakout_update_ctxt_s& ctxt);
