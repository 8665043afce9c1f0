// tarvok show pipeline internal table rss-indir: each card's RSS indirection table.
// Not built yet: the node has its final texts and flags and fails when run.
#pragma once

#include <string>
#include <vector>

#include "app/runtime/card_cmd.h"
#include "cli/cobalt.h"

class ShowPipelineInternalTableRssIndir : public card_cmd_s {
public:
    Cobalt::Talkback talkback;  // --card and --bdf are card_cmd_s's

    static constexpr Cobalt::CommandInfo info{.use = "rss-indir",
                                              .description = "Show RSS indirection table information"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};
