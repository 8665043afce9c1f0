// tarvok clear pipeline internal statistics: a group; global resets the
// pipeline's global counters on each card and says per card whether the card
// cleared them.
#pragma once

#include <string>
#include <vector>

#include "app/runtime/card_cmd.h"
#include "cli/cobalt.h"

class ClearPipelineInternalStatisticsCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "statistics", .description = "internal statistics commands"};
};

class ClearPipelineInternalStatisticsGlobal : public card_cmd_s {
public:
    Cobalt::Talkback talkback;  // --card and --bdf are card_cmd_s's

    static constexpr Cobalt::CommandInfo info{.use = "global", .description = "internal statistics global commands"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};
