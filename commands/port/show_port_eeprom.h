// tarvok show port eeprom: the management memory pages of the transceivers
// of the selected cards. Not built yet: the node has its final texts and
// fails when run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/cobalt.h"

class ShowPortEEPROMCommand {
public:
    Cobalt::Talkback talkback;
    uint32_t bank;  // 0xFFFFFFFF: not given
    uint32_t page;
    std::string port;

    static constexpr Cobalt::CommandInfo info{.use = "eeprom", .description = "show port QSFP EEPROM"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};
