// tarvok show pipeline internal rdma anomalies: inconsistent state of the
// RDMA queues of the cards' LIFs, or of one LIF; and its hidden child tezra,
// the same analysis of exactly the queue pairs a collective-library
// telemetry file lists. The cards come from rdma's --card and --bdf.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/runtime/card_cmd.h"
#include "cli/cobalt.h"

class ShowPipelineInternalRDMAAnomalies : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    uint32_t lif_hw_id;  // --lif-hw-id, k_lif_hw_id_any when not given
    std::string lif;     // --lif: a LIF UUID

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
