// tarvok clear rdma: a group whose --card and --bdf serve every command below
// it; clear rdma internal, a group of three: queue and queue-pair wipe the
// RDMA queue records of one LIF or of every LIF on the cards, statistics
// resets the cards' global RDMA counters. Each prints one result line per
// card.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/runtime/card_cmd.h"
#include "cli/cobalt.h"

class ClearRDMACommand {
public:
    Cobalt::Talkback talkback;
    std::string card;  // --card: card UUIDs
    std::string bdf;   // --bdf: card PCIe BDFs

    static constexpr Cobalt::CommandInfo info{.use = "rdma", .description = "Clear rdma information"};

    void RegisterFlags();
};

class ClearRDMAInternalCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "internal", .description = "Clear rdma internal information"};
};

class ClearRDMAInternalQueueCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    uint32_t queue_id = UINT32_MAX;  // --queue-id; all ones: not given
    uint32_t lif_hw_id = 0xFFFF;     // --lif-hw-id; 65535: not given; --lif is card_cmd_s's
    std::string type;                // --type

    static constexpr Cobalt::CommandInfo info{.use = "queue", .description = "Clear rdma queue information"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

class ClearRDMAInternalQPCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    uint32_t queue_pair_id = UINT32_MAX;  // --queue-pair-id; all ones: not given
    uint32_t lif_hw_id = 0xFFFF;          // --lif is card_cmd_s's

    static constexpr Cobalt::CommandInfo info{.use = "queue-pair",
                                              .description = "Clear rdma queue pair information"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

class ClearRDMAInternalStatisticsCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "statistics",
                                              .description = "Clear rdma statistics information"};

    int Run(const std::vector<std::string>& args);
};
