// tarvok show pipeline internal rdma: each card's RDMA data-copy skip, for
// send and receive queues. Its --card and --bdf are persistent: the views
// below it (ack-timeout-mode, anomalies, queue-ring) read them by name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/runtime/card.h"
#include "app/runtime/card_cmd.h"
#include "app/runtime/output.h"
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

struct rdma_skip_data_copy_get_ctxt_s : card_thread_ctxt_s {
    uint8_t tx = 0;  // non-zero: on
    uint8_t rx = 0;
};

// One RDMA_DATA_COPY_SKIP_GET.
void rdma_skip_data_copy_get_cb(rdma_skip_data_copy_get_ctxt_s& ctxt);
// A card's two settings: its lines, or its "id" and "rdma" object.
void rdma_skip_data_copy_row(out_fields_s& out, const rdma_skip_data_copy_get_ctxt_s& c);
