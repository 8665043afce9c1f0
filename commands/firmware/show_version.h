// tarvok show version: firmware and host software versions. Not built yet: the
// node has its final texts and fails when run.
#pragma once

#include <string>
#include <vector>

#include "cli/cobalt.h"

class ShowVersionCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "version", .description = "show version information"};

    int Run(const std::vector<std::string>& args);
};
