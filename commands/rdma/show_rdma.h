// tarvok show rdma: a group whose --card and --bdf serve every RDMA view
// below it (queue-pair, queue, statistics, and the hidden collective-library
// views of tezra); and tarvok show rdma statistics, the cards' global RDMA
// counters, one table of the non-zero ones per card or all of them in JSON.
#pragma once

#include <string>
#include <vector>

#include "app/runtime/card_cmd.h"
#include "cli/cobalt.h"

class ShowRDMACommand {
public:
    Cobalt::Talkback talkback;
    std::string card;  // --card: card UUIDs
    std::string bdf;   // --bdf: card PCIe BDFs

    static constexpr Cobalt::CommandInfo info{.use = "rdma", .description = "Show RDMA information"};

    void RegisterFlags();
};

class ShowRDMAStatisticsCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;  // --json is card_cmd_s's

    static constexpr Cobalt::CommandInfo info{.use = "statistics", .description = "Show RDMA statistics information"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};
