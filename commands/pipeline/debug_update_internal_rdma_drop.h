// tarvok debug update pipeline internal rdma-drop: turns the card's RDMA
// packet drop test on, with its parameters, or off, on every selected card, so
// that the RDMA transport's retransmission and recovery paths can be
// exercised.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/runtime/card.h"
#include "app/runtime/card_cmd.h"
#include "cardmsg/jvx_pipeline_msg.h"
#include "cli/cobalt.h"

class DebugUpdateInternalRdmaDropCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;  // --card and --bdf are card_cmd_s's
    bool enable = false;
    bool disable = false;
    std::string drop_type;
    uint32_t frequency = 0;
    uint32_t packet_types = 0x3FF;
    uint32_t cont_drop_count = 0;
    uint32_t drop_after = 0;
    uint32_t ignore_retx = 0;

    static constexpr Cobalt::CommandInfo info{.use = "rdma-drop", .description = "RDMA packet drop test commands"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

struct rdma_drop_upd_ctxt_s : card_thread_ctxt_s {
    rdma_drop_params_s params{};
};

// One RDMA_DROP_UPDATE with the context's parameters: status 0, or -1 with the
// card-prefixed text.
void rdma_drop_upd_cb(rdma_drop_upd_ctxt_s& ctxt);

// The parameters the flags ask for, or "" and the refusal's text (the flags
// that pass are checked after the card selection), once the switch's rules
// passed: --enable or --disable, not both.
std::string rdma_drop_params_from(const DebugUpdateInternalRdmaDropCommand& cmd, rdma_drop_params_s* params);
