// tarvok show pipeline internal rdma-drop: the parameters and counters of each card's RDMA drop test. Not built yet:
// the node has its final texts and flags and fails when run.
#pragma once

#include <string>
#include <vector>

#include "app/runtime/card_cmd.h"
#include "cli/cobalt.h"

class ShowInternalRdmaDropCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;  // --card and --bdf are card_cmd_s's

    static constexpr Cobalt::CommandInfo info{.use = "rdma-drop",
                                              .description = "Show RDMA drop test parameters and counters"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};
