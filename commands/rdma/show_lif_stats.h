// tarvok show lif statistics: the counters of the cards' LIFs, with --rdma
// their RDMA requester and responder counters. Cards and LIFs come from show
// lif's --card, --bdf and --lif. The host's RDMA device inventory is taken on
// every run, --rdma or not: without it the command shows nothing.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "api/jvx_lif.h"
#include "app/runtime/card.h"
#include "app/runtime/card_cmd.h"
#include "cli/cobalt.h"
#include "commands/rdma/rdma_host.h"
#include "commands/rdma/rdma_lif_stats.h"

class ShowLifStatisticsCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    bool rdma;                                                          // --rdma; --json is card_cmd_s's

    static constexpr Cobalt::CommandInfo info{.use = "statistics",
                                              .description = "Show logical interface (lif) statistics"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

// One card's worker of show lif statistics: the traffic counters of the
// LIFs asked for through the API, or with rdma their RDMA error counters from
// card memory. The inventory in devices is the whole host's, one for every
// card's worker; the worker reads only its own card's records.
struct show_lif_stats_ctxt_s {
    card_s card;
    int32_t status = 0;
    std::string error;
    std::vector<std::string> lifs;  // LIF UUIDs of this card; empty: all its LIFs
    bool rdma = false;
    std::shared_ptr<const std::vector<rdma_host_device_s>> devices;
    std::vector<jvx_lif_stats_s> lif_stats;
    std::vector<lif_rdma_stats_s> lif_rdma_stats;
};

void show_lif_stats_cb(show_lif_stats_ctxt_s& ctxt);
