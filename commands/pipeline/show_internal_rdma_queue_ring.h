// tarvok show pipeline internal rdma queue-ring: the work queue entries of
// one ring of the chosen RDMA queues of each LIF (or of one LIF), as copied
// from card memory. The cards come from rdma's --card and --bdf, or from the
// LIF --lif names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/runtime/card.h"
#include "app/runtime/card_cmd.h"
#include "cli/cobalt.h"
#include "commands/rdma/rdma_ring_wqe.h"

// What --queue-id, --start-entry-id and --num-entry hold when not given:
// every queue of the type, each ring from its first entry to its end.
inline constexpr uint32_t k_queue_ring_whole = 0xFFFFFFFF;

class ShowPipelineInternalRDMAQueueRing : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    uint32_t queue_id;        // --queue-id
    uint8_t queue_type;       // from --type, set by Run
    uint32_t ring_id;         // --ring-id: 0 or 1
    uint32_t num_entry;       // --num-entry
    uint16_t lif_hw_id;       // no flag: Run sets it to any LIF; --lif (a LIF UUID) is card_cmd_s's
    std::string type;         // --type: the queue type's name
    uint32_t start_entry_id;  // --start-entry-id

    static constexpr Cobalt::CommandInfo info{.use = "queue-ring",
                                              .description = "Show pipeline internal RDMA queue-ring"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

struct rdma_queue_ring_dump_ctxt_s : card_thread_ctxt_s {
    std::string lif_uuid;      // empty: any LIF
    uint16_t lif_id = 0xFFFF;  // 0xFFFF: any LIF
    rdma_queue_ring_dump_req_s req;  // its LIFs filled by the worker
    rdma_queue_ring_dump_rsp_s rsp;
};

// The key-table information of the card's RDMA LIFs (of the one named),
// then their rings: status 0, or -1 when the LIFs cannot be read, none
// matches, the card cannot be mapped or a LIF's ring could not be dumped
// (its text in the LIF's response).
void rdma_queue_ring_dump_cb(rdma_queue_ring_dump_ctxt_s& ctxt);
