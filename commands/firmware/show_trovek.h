// tarvok show trovek: diagnostic bundles of the host and the cards. Not built
// yet: the node has its final texts and fails when run.
#pragma once

#include <string>
#include <vector>

#include "cli/cobalt.h"

class ShowRVKCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "trovek", .description = "show trovek information"};

    int Run(const std::vector<std::string>& args);
};
