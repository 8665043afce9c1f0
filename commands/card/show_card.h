// tarvok show card: the identity, state and diagnostics views of the cards. Not
// built yet: the node has its final texts and fails when run.
#pragma once

#include <string>
#include <vector>

#include "cli/cobalt.h"

class ShowCardCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "card", .description = "Show NIC/card information"};

    int Run(const std::vector<std::string>& args);
};
