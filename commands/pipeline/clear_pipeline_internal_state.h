// tarvok clear pipeline internal state: resets, per card, the statistics of
// its ports, packet buffer and LIFs, scans its interrupts and clears the RDMA
// queues of all its LIFs. Not built yet: the node has its final texts and
// flags and fails when run.
#pragma once

#include <string>
#include <vector>

#include "app/runtime/card_cmd.h"
#include "cli/cobalt.h"

class ClearPipelineInternalStateCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;  // --card and --bdf are card_cmd_s's

    static constexpr Cobalt::CommandInfo info{.use = "state", .description = "Clear pipeline internal state"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};
