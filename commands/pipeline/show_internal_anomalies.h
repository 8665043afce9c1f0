// tarvok show pipeline internal anomalies: scans each card's ports, packet
// buffer, interrupts, LIFs and RDMA queues for signs of trouble and reports
// what it finds. Not built yet: the node has its final texts and flags and
// fails when run.
#pragma once

#include <string>
#include <vector>

#include "app/runtime/card_cmd.h"
#include "cli/cobalt.h"

class ShowPipelineInternalAnomaliesCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    // The scopes; none given means all five. --json, --card and --bdf are
    // card_cmd_s's.
    bool lif;
    bool port;
    bool rdma;
    bool interrupts;
    bool packet_buffer;

    static constexpr Cobalt::CommandInfo info{.use = "anomalies",
                                              .description = "Show pipeline internal anomalies commands"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};
