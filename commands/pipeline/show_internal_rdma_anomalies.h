// tarvok show pipeline internal rdma anomalies: inconsistent state of the
// RDMA queues of the cards' LIFs, or of one LIF; and its hidden child tezra,
// the same analysis of exactly the queue pairs a collective-library
// telemetry file lists. The cards come from rdma's --card and --bdf.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/runtime/card.h"
#include "app/runtime/card_cmd.h"
#include "cli/cobalt.h"
#include "commands/rdma/rdma_analyze.h"
#include "commands/rdma/tezra_telemetry.h"

class ShowPipelineInternalRDMAAnomalies : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    uint32_t lif_hw_id;  // --lif-hw-id, k_lif_hw_id_any when not given; --lif is card_cmd_s's

    static constexpr Cobalt::CommandInfo info{.use = "anomalies",
                                              .description = "Show pipeline internal RDMA anomalies"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

class ShowPipelineInternalRDMAAnomaliesTEZRA : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    std::string input_json;  // --input-json: the telemetry file

    static constexpr Cobalt::CommandInfo info{.use = "tezra",
                                              .description = "Show pipeline internal RDMA tezra analysis"};

    bool Hidden() { return true; }
    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

// What the analysis needs of one telemetry device: its names, and the ids
// of the queue pairs of all its channels, in file order.
struct rdma_tezra_device_qps_s {
    std::string eth_device;
    std::string roce_device;
    std::vector<uint32_t> qp_ids;
};
using rdma_tezra_device_qps_ref = std::shared_ptr<const std::vector<rdma_tezra_device_qps_s>>;

std::vector<rdma_tezra_device_qps_s> rdma_tezra_device_qps_of(const rdma_tezra_telemetry_s& telemetry);

struct rdma_tezra_anomalies_ctxt_s : card_thread_ctxt_s {
    rdma_tezra_device_qps_ref devices;  // the command's, read only
    int32_t result = 0;                 // the last analysis that did not pass, else 0
    std::vector<rdma_tezra_analyze_rsp_s> rsps;  // one per LIF analysed, in the card's LIF order
};

// Walks the card's LIF chain (LIF_GET_ALL); each LIF named like a device
// (its Ethernet or RoCE name, the first such device) has that device's queue
// pairs analysed. status -1 when the walk or card memory fails (the LIFs
// analysed before stay in rsps).
void rdma_tezra_qp_analyze_cb(rdma_tezra_anomalies_ctxt_s& ctxt);
