// tarvok show pipeline internal rdma: each card's RDMA data-copy skip, for
// send and receive queues. Its --card and --bdf are persistent: the views
// below it (ack-timeout-mode, anomalies, queue-ring) read them by name. Not
// built yet: the node has its final texts and flags and fails when run.
#pragma once

#include <string>
#include <vector>

#include "app/runtime/card_cmd.h"
#include "cli/cobalt.h"

class ShowPipelineInternalRDMACommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;  // --json, --card and --bdf are card_cmd_s's
    bool skip_data_copy;        // --skip-data-copy

    static constexpr Cobalt::CommandInfo info{.use = "rdma", .description = "internal RDMA commands"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

// tarvok show pipeline internal rdma ack-timeout-mode: each card's RDMA ACK
// time-out mode, fixed or adaptive.
class ShowPipelineInternalAckTimeoutModeCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;  // --json is card_cmd_s's

    static constexpr Cobalt::CommandInfo info{.use = "ack-timeout-mode", .description = "Show ACK timeout mode"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};
