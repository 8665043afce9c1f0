// tarvok debug update pipeline internal rsq-ring: sets the size of the
// pipeline's RSQ ring on every selected card.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/runtime/card.h"
#include "app/runtime/card_cmd.h"
#include "cli/cobalt.h"

class DebugUpdateInternalRSQRingCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;  // --card and --bdf are card_cmd_s's
    uint32_t size = 0;

    static constexpr Cobalt::CommandInfo info{.use = "rsq-ring", .description = "rsq ring commands"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

struct rsq_ring_upd_ctxt_s : card_thread_ctxt_s {
    uint32_t log2_size = 0;
};

// One RSQ_RING_UPD with the context's size: status 0, or -1 with the
// card-prefixed text.
void rsq_ring_upd_cb(rsq_ring_upd_ctxt_s& ctxt);
