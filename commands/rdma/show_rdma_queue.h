// tarvok show rdma queue and its statistics: the RDMA queues (admin, send,
// receive, completion) of the cards' LIFs, and their counts and counters.
// The filters that describe which queues (--lif, --type, --status, --state,
// --error-disabled) are persistent on queue, so statistics takes them too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/runtime/card_cmd.h"
#include "cli/cobalt.h"

// A queue id not given: every queue.
inline constexpr uint32_t k_rdma_queue_id_all = 0xFFFFFFFF;

class ShowRDMAQueueCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    bool raw;  // --raw; --json is card_cmd_s's
    bool list;
    bool status;
    uint32_t queue_id;  // --queue-id, k_rdma_queue_id_all when not given
    bool summary;
    bool error_disabled;
    uint32_t lif_hw_id;  // --lif-hw-id, k_lif_hw_id_any when not given; --lif (a LIF UUID) is card_cmd_s's
    std::string type;    // the queue type's name
    std::string state;   // comma-separated queue states

    static constexpr Cobalt::CommandInfo info{.use = "queue", .description = "Show RDMA queue information"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

class ShowRDMAQueueStatisticsCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    bool drop;           // --drop; --json is card_cmd_s's
    uint32_t queue_id;   // --queue-id, k_rdma_queue_id_all when not given
    uint32_t lif_hw_id;  // --lif-hw-id, k_lif_hw_id_any when not given
    // queue's filters, which this node inherits.
    std::string type;
    std::string state;
    bool error_disabled;

    static constexpr Cobalt::CommandInfo info{.use = "statistics",
                                              .description = "Show RDMA queue statistics information"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};
