// tarvok update firmware cpld: programs the CPLD of the cards. Not built yet:
// the node has its final texts and fails when run.
#pragma once

#include <string>
#include <vector>

#include "cli/cobalt.h"

class UpdateFirmwareCPLDCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "cpld", .description = "Update CPLD"};

    bool Hidden() { return true; }
    int Run(const std::vector<std::string>& args);
};
