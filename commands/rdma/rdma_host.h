// The host's view of a card's LIFs: one record per LIF with the host
// interface, RoCE device, PCIe function and addresses behind it, the card's
// LIF record and the card. The host RDMA device inventory fills these; the
// collective-library, DCQCN and LIF statistics views read them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/runtime/card.h"
#include "app/runtime/card_ipc.h"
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

// One card's worker of the inventory: the card's LIFs in the card's chain
// order, each with its host fields. On failure status is -1, error the
// card's text, and devices keeps the LIFs read before it.
struct rdma_device_get_ctxt_s {
    card_s card;
    int32_t status = 0;
    std::string error;
    std::vector<rdma_host_device_s> devices;
    // false: the records keep pcie_bdf and ip_addrs empty, for a caller that
    // reads only the LIFs and their RoCE devices (rdma_host_fields_fill).
    bool addrs = true;
};

void rdma_device_get_cb(rdma_device_get_ctxt_s& ctxt);
// The same on a channel the caller keeps for more messages to the card: opened
// here when it is not open yet, closed again when the walk fails (a reply that
// comes late would be read as the next message's).
void rdma_device_get(rdma_device_get_ctxt_s& ctxt, card_ipc_channel_s* ch);

// Whether name may be looked up as a host interface: the kernel's rule for
// interface names (1 to 15 bytes, not "." or "..", no '/', ':' or white
// space). The name comes from the card, and is used as a path component.
bool rdma_host_ifname_ok(const std::string& name);

// The host fields of dev (RoCE devices, PCIe function, addresses) from its
// eth_device; all stay empty when the name is not a valid interface name or
// names no interface. Without addrs, only the RoCE devices: the function and
// the addresses cost a path walk and two `ip` runs a LIF.
void rdma_host_fields_fill(rdma_host_device_s* dev, bool addrs = true);

// The inventory of every card on the host (cards in selection order, LIFs in
// chain order) appended to *devices. 0; -1 when the selection failed (it has
// said why on stderr) or a card failed: *error is then the first failed
// card's text, and the cards before it are in *devices. Without addrs the
// records carry no PCIe function or addresses (rdma_host_fields_fill).
int32_t rdma_device_list_get(std::vector<rdma_host_device_s>* devices, std::string* error, bool addrs = true);
// The same on the cards a selection of every card (card_select with no
// lists and flags 0) has just read, in its order: for a command that made
// that selection itself, so that the cards are not read twice. The
// default-configuration replay of the selection still runs.
int32_t rdma_device_list_get(const std::vector<card_s>& cards, std::vector<rdma_host_device_s>* devices,
                             std::string* error);
