// tarvok show pipeline internal rsq-ring: the size of the pipeline's RSQ ring
// on each card.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/runtime/card.h"
#include "app/runtime/card_cmd.h"
#include "cli/cobalt.h"

class ShowPipelineInternalRSQRingCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;  // --card and --bdf are card_cmd_s's

    static constexpr Cobalt::CommandInfo info{.use = "rsq-ring", .description = "rsq ring commands"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

struct rsq_ring_get_ctxt_s : card_thread_ctxt_s {
    uint32_t log2_size = 0;
};

// One RSQ_RING_GET: status 0 and the ring's size as a power of two, or -1
// with the card-prefixed text.
void rsq_ring_get_cb(rsq_ring_get_ctxt_s& ctxt);
