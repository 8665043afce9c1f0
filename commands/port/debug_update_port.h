// tarvok debug update port: the port debug knobs. debug update port
// transceiver eeprom writes one byte into the transceiver EEPROM of a
// front-panel port of each selected card; prbs waits for its own issue.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/card.h"
#include "app/card_cmd.h"
#include "cli/cobalt.h"

class DebugUpdatePortCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "port", .description = "Debug update port information"};

    void CreateChildren(std::shared_ptr<Cobalt::detail::Command> node);
};

class DebugUpdatePortTransceiverCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "transceiver",
                                              .description = "Debug update port transceiver commands"};

    void CreateChildren(std::shared_ptr<Cobalt::detail::Command> node);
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

// Not built yet: the node has its final texts and fails when run.
class DebugUpdatePortPRBSCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "prbs", .description = "Debug update port PRBS commands"};

    int Run(const std::vector<std::string>& args);
};
