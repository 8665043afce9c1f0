// The emulated card's ports, shared by the handler files that answer
// per-port messages (port service, QoS service).
#pragma once

#include <cstdint>
#include <vector>

#include "emu/emu.h"

namespace emu::port {

// The card's ports as ifindexes, in the card's order: "port_count" ports
// eth1/1, eth1/2, ... (type 1, slot 1, parent port 1..N, no breakout).
std::vector<uint32_t> ifindexes(const card_state& card);
bool is_port(const card_state& card, uint32_t ifindex);

}  // namespace emu::port
