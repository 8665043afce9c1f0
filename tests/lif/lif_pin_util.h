// The card registers of the queue-to-UD pinning, as tests set them through
// the emulator's register console: a LIF's queue-state map entry, its
// pointer to its first pinning entry, and the entries' engines.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/emu_ctl.h"

namespace lifpin {

constexpr uint64_t k_map = 0x21821000;  // the queue-state map, 32 bytes a LIF

inline void reg_set(int card, uint64_t pa, uint32_t v) {
    emu::ctl({"reg", std::to_string(card), "write", std::to_string(pa), std::to_string(v)});
}

// A valid map entry of the LIF with the span code a and unit code b of
// every queue type given (the others 0).
inline void map_set(int card, uint16_t lif,
                    const std::vector<std::pair<uint32_t, std::pair<uint32_t, uint32_t>>>& types) {
    uint32_t w[8] = {1};
    auto put = [&](uint32_t bit, uint32_t v) {
        for (uint32_t i = 0; i < 5; i++) {
            if (v >> i & 1) w[(bit + i) / 32] |= 1u << ((bit + i) % 32);
        }
    };
    for (const auto& [t, ab] : types) {
        put(91 + 10 * t, ab.first);
        put(96 + 10 * t, ab.second);
    }
    for (int i = 0; i < 8; i++) reg_set(card, k_map + 32ull * lif + 4 * i, w[i]);
}

inline void map_invalid(int card, uint16_t lif) {
    for (int i = 0; i < 8; i++) reg_set(card, k_map + 32ull * lif + 4 * i, 0);
}

inline void pointer_set(int card, uint16_t lif, uint32_t first) {
    reg_set(card, (lif < 64 ? 0x22204400ull : 0x22404400ull) + lif * 8ull + 4, first << 8);
}

inline void engine_set(int card, uint32_t index, uint32_t ud) { reg_set(card, 0x22318000ull + index * 16ull, ud << 2); }

}  // namespace lifpin
