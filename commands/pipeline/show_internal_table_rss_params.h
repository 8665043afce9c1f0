// tarvok show pipeline internal table rss-params: each card's RSS parameters per LIF.
// Not built yet: the node has its final texts and flags and fails when run.
#pragma once

#include <string>
#include <vector>

#include "app/runtime/card_cmd.h"
#include "cli/cobalt.h"

class ShowPipelineInternalTableRssParams : public card_cmd_s {
public:
    Cobalt::Talkback talkback;  // --card and --bdf are card_cmd_s's

    static constexpr Cobalt::CommandInfo info{.use = "rss-params",
                                              .description = "Show RSS paramater table information"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};
