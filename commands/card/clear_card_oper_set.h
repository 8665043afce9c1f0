// tarvok clear card operational-set: removes one named operational set, or
// all of them, under the writers' lock. No card is selected.
#pragma once

#include <string>
#include <vector>

#include "cli/cobalt.h"

class ClearCardOperSetCommand {
public:
    Cobalt::Talkback talkback;
    bool all;
    std::string name;

    static constexpr Cobalt::CommandInfo info{.use = "operational-set",
                                              .description = "Clear operational NICs/cards set"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};
