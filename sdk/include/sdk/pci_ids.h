// PCI identifiers of the cards' functions. The emulator builds its PCI tree
// from the same constants, so tarvok and the emulator always agree.
#pragma once

#include <cstdint>

namespace sdk::pci {

constexpr uint16_t VENDOR_ID = 0x1fd1;

// The controller function (upstream port of the card's internal switch) carries
// one of three bridge ids, probed in this order; the fourth is the fallback.
constexpr uint16_t BRIDGE_DEVICE_IDS[3] = {0x0a00, 0x0a01, 0x0a02};
constexpr uint16_t BRIDGE_DEVICE_ID_DEFAULT = 0x0a03;

// Downstream ports of the internal switch.
constexpr uint16_t DOWNSTREAM_PORT_DEVICE_ID = 0x0a10;

constexpr uint16_t RSC_DEVICE_ID = 0x0a20;    // resource function (BARs 0, 2, 4)
constexpr uint16_t GRELL_DEVICE_ID = 0x0a21;  // grell IPC function
constexpr uint16_t CORE_DEVICE_ID = 0x0a22;   // kvd core function (fwctl)
constexpr uint16_t ETH_DEVICE_ID = 0x0a23;    // Ethernet function
constexpr uint16_t AUX_DEVICE_ID = 0x0a24;    // auxiliary function

// The host GPUs whose BARs the cards' ATS entries cover: their vendor and
// the two device ids that qualify.
constexpr uint16_t GPU_VENDOR_ID = 0x1fd2;
constexpr uint16_t GPU_DEVICE_IDS[2] = {0x2b40, 0x2b41};

}  // namespace sdk::pci
