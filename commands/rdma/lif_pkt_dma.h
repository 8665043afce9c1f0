// The packet DMA address adjustment of one RDMA queue of a LIF:
// tarvok show lif packet-dma-address and tarvok update lif
// packet-dma-address, both hidden. They take one LIF from --lif, which names
// its card: the --card and --bdf of show lif or update lif are refused. The
// update checks its flags and finds the LIF's card, then shows its help and
// fails: it changes nothing on a card.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/runtime/card_cmd.h"
#include "cli/cobalt.h"

// A queue id not given.
inline constexpr uint32_t k_lif_queue_id_none = 0xFFFFFFFF;
// An adjustment not given: 0 is a real adjustment.
inline constexpr int32_t k_lif_pkt_dma_adjust_none = 2147483647;

class ShowLifPktDMACommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    uint32_t queue_id;                                                  // --queue-id; --json is card_cmd_s's

    static constexpr Cobalt::CommandInfo info{.use = "packet-dma-address",
                                              .description = "Show LIF packet DMA address information"};

    bool Hidden() { return true; }
    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

class UpdateLifPKtDMACommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    uint32_t queue_id;                                                  // --queue-id
    int32_t adjust;                                                     // --adjust: bytes, signed

    static constexpr Cobalt::CommandInfo info{.use = "packet-dma-address",
                                              .description = "Update LIF packet DMA address information"};

    bool Hidden() { return true; }
    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};
