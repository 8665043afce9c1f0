// A back-end for the platform dispatch table that records every register and
// memory access instead of performing it. Register reads answer from a model
// of the chip's registers, which register writes update, so read-modify-write
// sequences see what they wrote; memory reads give the bytes seeded in mem,
// zero elsewhere. Only one
// recorder is installed at a time; it restores the table it found when it
// goes out of scope.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sdk/lib/pal/pal.h"

namespace paltest {

class pal_recorder {
  public:
    pal_recorder();
    ~pal_recorder();
    pal_recorder(const pal_recorder&) = delete;
    pal_recorder& operator=(const pal_recorder&) = delete;

    // Every access in order, one word or byte per entry: "r 0x41e43118",
    // "w 0x41e43118 0xffffffe7", "mr 0xc0000010 3", "mw 0xc0000010 0x61",
    // "ms 0xc0001000 0x5a 300".
    std::vector<std::string> seen;
    // Register words by address; an address not in the model reads as fill.
    std::map<uint64_t, uint32_t> regs;
    uint32_t fill = 0;
    // Memory bytes by address, for the reads that follow what they read.
    std::map<uint64_t, uint8_t> mem;

    // The register writes of seen, in order.
    std::vector<std::string> writes() const;
    // Seeds a wide register: words[0] at pa, words[1] at pa + 4, ...
    void set(uint64_t pa, std::initializer_list<uint32_t> words);
    // A 40-bit counter put into bits 40c to 40c + 39 of the wide register at pa.
    void set_counter40(uint64_t pa, unsigned c, uint64_t value);
    // Seeds a little-endian 64-bit value in memory at pa.
    void set_mem64(uint64_t pa, uint64_t value);
    void clear_seen() { seen.clear(); }

  private:
    sdk::lib::pal_info_s saved_;
};

}  // namespace paltest
