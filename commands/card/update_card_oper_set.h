// tarvok update card operational-set: creates or replaces a named set of
// cards in the operational-set file, under the writers' lock. A card belongs
// to one set at most.
#pragma once

#include <string>
#include <vector>

#include "app/card.h"
#include "app/card_cmd.h"
#include "cli/cobalt.h"

class UpdateCardOperSetCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    std::string name;

    static constexpr Cobalt::CommandInfo info{.use = "operational-set",
                                              .description = "Update operational cards set"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};
