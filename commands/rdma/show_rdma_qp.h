// tarvok show rdma queue-pair and its statistics: the RDMA queue pairs of the
// cards' LIFs, and their counters. The filters that describe which queue pairs
// (--lif, --src-ip, --dst-ip, --state, --error-disabled, --tezra-cts,
// --tezra-data) are persistent on queue-pair, so statistics takes them too;
// the output forms are queue-pair's own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/runtime/card_cmd.h"
#include "cli/cobalt.h"

class ShowRDMAQPCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    bool raw;  // --raw; --json is card_cmd_s's
    bool list;
    bool detail;
    bool status;
    bool summary;
    bool used;
    bool tezra_cts;
    bool tezra_data;
    bool error_disabled;
    uint32_t lif_hw_id;  // --lif-hw-id, k_lif_hw_id_any when not given
    std::string src_ip;
    std::string dst_ip;
    std::string state;          // comma-separated queue-pair states
    std::string queue_pair_id;  // comma-separated queue-pair ids; --lif (a LIF UUID) is card_cmd_s's

    static constexpr Cobalt::CommandInfo info{.use = "queue-pair", .description = "Show RDMA queue pair information"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

class ShowRDMAQPStatisticsCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    bool brief;  // --brief; --json is card_cmd_s's
    bool skip_zero;
    uint32_t lif_hw_id;         // --lif-hw-id, k_lif_hw_id_any when not given
    std::string queue_pair_id;  // comma-separated queue-pair ids
    // queue-pair's filters, which this node inherits.
    std::string src_ip;
    std::string dst_ip;
    std::string state;
    bool error_disabled;
    bool tezra_cts;
    bool tezra_data;

    static constexpr Cobalt::CommandInfo info{.use = "statistics",
                                              .description = "Show RDMA queue pair statistics information"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};
