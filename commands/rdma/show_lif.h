// tarvok show lif: the logical interfaces of the cards. Not built yet: the node
// has its final texts and fails when run.
#pragma once

#include <string>
#include <vector>

#include "cli/cobalt.h"

class ShowLifCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "lif", .description = "show logical interface (lif) information"};

    int Run(const std::vector<std::string>& args);
};
