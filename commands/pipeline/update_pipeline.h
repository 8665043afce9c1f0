// tarvok update pipeline: groups the pipeline's update commands.
#pragma once

#include <string>

#include "app/runtime/card_flags.h"
#include "cli/cobalt.h"

class UpdatePipelineCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "pipeline", .description = "pipeline commands"};
};

// update pipeline rdma takes the card flags but has no command below it yet:
// a command line naming it parses them and prints its usage.
class UpdatePipelineRDMACommand {
public:
    Cobalt::Talkback talkback;
    std::string card;
    std::string bdf;

    static constexpr Cobalt::CommandInfo info{.use = "rdma", .description = "Update pipeline RDMA information"};

    void RegisterFlags() { register_card_flags(this); }
};
