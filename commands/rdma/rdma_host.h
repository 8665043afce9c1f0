// The host's view of a card's LIFs: one record per LIF with the host
// interface, RoCE device, PCIe function and addresses behind it, the card's
// LIF record and the card. The host RDMA device inventory fills these; the
// collective-library, DCQCN and LIF statistics views read them.
#pragma once

#include <cstdint>
#include <string>

#include "app/card.h"
#include "cardmsg/jvx_lif_msg.h"

struct rdma_host_device_s {
    std::string lif_uuid;      // the LIF record's UUID bytes as UUID text
    uint32_t lif_hw_id = 0;    // the LIF record's hardware id
    std::string eth_device;    // the LIF record's name: the host's Ethernet interface
    std::string roce_device;   // RoCE devices under the interface, blank-separated; "" for none
    std::string pcie_bdf;      // the interface's PCIe function; "" when it has none
    std::string ip_addrs;      // its IPv4 addresses, then "/" and its IPv6 ones but link-local
    jvx_lif_desc_s lif_rec{};  // as the card sent it
    card_s card;               // the card that owns the LIF
};
