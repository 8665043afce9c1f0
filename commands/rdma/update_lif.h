// tarvok update lif (hidden): the RDMA payload MTU of the cards' LIFs. Its
// --card, --bdf and --lif are persistent: pcie and packet-dma-address below
// it read them by name. Not built yet: the node has its final texts and
// flags and fails when run.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/runtime/card_cmd.h"
#include "cli/cobalt.h"

// An MTU not given; 0 is one of the values a card takes.
inline constexpr uint32_t k_lif_rdma_mtu_none = 0xFFFFFFFF;

class UpdateLifCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    uint32_t rdma_mtu;  // --rdma-mtu; --card and --bdf are card_cmd_s's
    std::string lif;    // --lif: LIF UUIDs, comma-separated
    // Per card UUID, the LIF UUIDs --lif named on that card; filled by Run.
    std::unordered_map<std::string, std::vector<std::string>> lif_map;

    static constexpr Cobalt::CommandInfo info{.use = "lif", .description = "Update LIF information"};

    bool Hidden() { return true; }
    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};
