// tarvok show lif statistics: the counters of the cards' LIFs, with --rdma
// their RDMA requester and responder counters. Cards and LIFs come from show
// lif's --card, --bdf and --lif. Not built yet: the node has its final texts
// and flags and fails when run.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "app/runtime/card_cmd.h"
#include "cli/cobalt.h"

class ShowLifStatisticsCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    bool rdma;                                                          // --rdma; --json is card_cmd_s's
    std::unordered_map<std::string, std::vector<std::string>> lif_map;  // per card UUID, its LIF UUIDs; filled by Run

    static constexpr Cobalt::CommandInfo info{.use = "statistics",
                                              .description = "Show logical interface (lif) statistics"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};
