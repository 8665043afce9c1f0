// tarvok show card statistics packet-buffer, and its drop and summary
// children: the cards' packet-buffer statistics as the box diagram, queue and
// FIFO tables or JSON; the non-zero drop counters per port; the traffic
// manager's totals. --card and --bdf are show card's.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/card.h"
#include "app/card_cmd.h"
#include "app/output.h"
#include "cli/cobalt.h"
#include "commands/qos/pb_stats.h"

class ShowCardPBStatsDropCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "drop", .description = "Show NIC packet-buffer drop statistics"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

class ShowCardPBStatsSummaryCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "summary",
                                              .description = "Show NIC packet-buffer statistics summary"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

class ShowCardPBStatsCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    bool all, peak, input, output, pf_statistics, occupancy, shared_pool, port_monitor, egress, ingress;

    static constexpr Cobalt::CommandInfo info{.use = "packet-buffer",
                                              .description = "Show NIC packet-buffer statistics"};

    void RegisterFlags();
    void CreateChildren(std::shared_ptr<Cobalt::detail::Command> node);
    int Run(const std::vector<std::string>& args);
};

// The drop view of one card: text on stdout or its JSON object.
void print_card_pb_drops(out_fields_s& out, const card_pb_ctxt_s& ctxt);
// The summary view of one card.
void print_card_pb_summary(out_fields_s& out, const card_pb_ctxt_s& ctxt);
