// tarvok show card operational-set: the operational sets of cards, as a list
// or (--json) the file's text as it stands. A missing file is created empty.
#pragma once

#include <string>
#include <vector>

#include "app/card.h"
#include "app/card_cmd.h"
#include "cli/cobalt.h"

class ShowCardOperSetCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "operational-set",
                                              .description = "Show operational NICs/cards set"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};
