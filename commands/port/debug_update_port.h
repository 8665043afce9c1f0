// tarvok debug update port: the port debug knobs. debug update port
// transceiver eeprom writes one byte into the transceiver EEPROM of a
// front-panel port of each selected card. debug update port prbs is in
// commands/serdes/debug_update_port_prbs.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/runtime/card.h"
#include "app/runtime/card_cmd.h"
#include "cli/cobalt.h"

class DebugUpdatePortCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "port", .description = "Debug update port information"};
};

class DebugUpdatePortTransceiverCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "transceiver",
                                              .description = "Debug update port transceiver commands"};
};

class DebugUpdatePortTransceiverEepromCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    uint32_t page;
    uint32_t bank;
    uint32_t data;
    uint32_t offset;
    uint32_t physical_port;

    static constexpr Cobalt::CommandInfo info{.use = "eeprom",
                                              .description = "Debug update port transceiver EEPROM commands"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};
