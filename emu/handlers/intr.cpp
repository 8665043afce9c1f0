// The chip's interrupt status registers as the card's own register interface
// (the telnet console) sees them: a set bit clears when 1 is written to it,
// except the bits that clear by writing 0. The leaf registers and those bits
// come from the same generated table tarvok scans. The BAR files stay plain
// memory, so tests set bits with `cardemu ctl reg ... write`.
#include <algorithm>
#include <cstdint>
#include <iterator>

#include "emu/emu.h"

namespace {

struct intr_leaf_s {
    uint64_t pa;
    uint32_t zero_clear;  // bits cleared by writing 0 to them
};

const intr_leaf_s k_intr_leaves[] = {
#include "intr_leaves.inc"
};

void intr_status_write(emu::card_state& card, uint64_t pa, uint32_t value) {
    auto it = std::find_if(std::begin(k_intr_leaves), std::end(k_intr_leaves),
                           [pa](const intr_leaf_s& l) { return l.pa == pa; });
    const uint32_t zero_clear = it == std::end(k_intr_leaves) ? 0 : it->zero_clear;
    // A bit clears when the value written is the one that clears it: 1 for
    // the write-1-to-clear bits, 0 for the others.
    emu::reg_write32(card, pa, emu::reg_read32(card, pa) & ~(value ^ zero_clear));
}

const bool g_intr_hooks = [] {
    for (const intr_leaf_s& l : k_intr_leaves) emu::reg_hook_registrar(l.pa, l.pa + 3, intr_status_write, "intr_status_write");
    return true;
}();

}  // namespace
