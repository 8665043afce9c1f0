// tarvok show pipeline internal rdma-drop: the parameters and counters of each
// card's RDMA drop test.
#pragma once

#include <string>
#include <vector>

#include "app/runtime/card.h"
#include "app/runtime/card_cmd.h"
#include "cardmsg/jvx_pipeline_msg.h"
#include "cli/cobalt.h"

class ShowInternalRdmaDropCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;  // --card and --bdf are card_cmd_s's

    static constexpr Cobalt::CommandInfo info{.use = "rdma-drop",
                                              .description = "Show RDMA drop test parameters and counters"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

struct rdma_drop_get_ctxt_s : card_thread_ctxt_s {
    rdma_drop_state_s state{};
};

// One RDMA_DROP_GET: status 0 and the card's state, or -1 with the
// card-prefixed text.
void rdma_drop_get_cb(rdma_drop_get_ctxt_s& ctxt);

// The lines of one card's state.
std::string rdma_drop_state_text(const rdma_drop_state_s& state);
