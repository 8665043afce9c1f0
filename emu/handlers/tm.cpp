// The traffic manager's select/data windows as the chip answers them on the
// card's own register interface (the telnet console): writing a select
// register makes the data registers hold what the chip keeps for the
// selection now in the select fields; writing a data register changes what
// it keeps for that selection, so a zero write clears it. Seeding a queue's
// counter is a console write of the select fields, then of the data words.
// The host's stores into the BAR files and `cardemu ctl reg` stay plain.
#include <array>
#include <map>
#include <utility>

#include "emu/emu.h"

namespace {

struct tm_window_s {
    uint64_t sel[2];    // select registers (0: unused)
    uint32_t mask[2];   // their select fields
    uint64_t data;      // first data register
    uint32_t words;     // data registers
};

constexpr tm_window_s WINDOWS[] = {
    {{0x41e43118, 0x41e43108}, {0x18, 0x7fff}, 0x41e43110, 2},  // input-queue counter: group, index
    {{0x41c0a1b8, 0x41c0a1a4}, {0x1c, 0x7fff}, 0x41c0a1b0, 2},  // output-queue counter: PB port, index
    {{0x41e42e28, 0}, {0x1ffff, 0}, 0x41e42e70, 3},             // input buffer occupancy
    {{0x41c0a27c, 0}, {0x1ff, 0}, 0x41c0a280, 3},               // output-queue depth
};
constexpr size_t NUM_WINDOWS = sizeof(WINDOWS) / sizeof(WINDOWS[0]);

// What the chip keeps, per window and selection.
struct tm_windows_state_s {
    std::map<std::pair<size_t, uint64_t>, std::array<uint32_t, 3>> kept;
};

uint64_t selection(const emu::card_state& card, const tm_window_s& w) {
    uint64_t key = 0;
    for (int i = 0; i < 2; i++) {
        if (w.sel[i]) key = key << 32 | (emu::reg_read32(card, w.sel[i]) & w.mask[i]);
    }
    return key;
}

const tm_window_s* window_of(uint64_t pa, bool* is_select, size_t* index) {
    for (size_t i = 0; i < NUM_WINDOWS; i++) {
        const tm_window_s& w = WINDOWS[i];
        *index = i;
        if (pa == w.sel[0] || (w.sel[1] && pa == w.sel[1])) {
            *is_select = true;
            return &w;
        }
        if (pa >= w.data && pa < w.data + 4 * w.words) {
            *is_select = false;
            return &w;
        }
    }
    return nullptr;
}

void tm_window_write(emu::card_state& card, uint64_t pa, uint32_t value) {
    emu::reg_write32(card, pa, value);
    bool is_select = false;
    size_t index = 0;
    const tm_window_s* w = window_of(pa & ~uint64_t{3}, &is_select, &index);
    if (!w) return;
    auto& kept = card.get<tm_windows_state_s>().kept[{index, selection(card, *w)}];
    for (uint32_t i = 0; i < w->words; i++) {
        if (is_select) {
            emu::reg_write32(card, w->data + 4 * i, kept[i]);
        } else {
            kept[i] = emu::reg_read32(card, w->data + 4 * i);
        }
    }
}

EMU_REG_HOOK(0x41e43108, 0x41e4310b, tm_window_write);
EMU_REG_HOOK(0x41e43110, 0x41e43117, tm_window_write);
EMU_REG_HOOK(0x41e43118, 0x41e4311b, tm_window_write);
EMU_REG_HOOK(0x41c0a1a4, 0x41c0a1a7, tm_window_write);
EMU_REG_HOOK(0x41c0a1b0, 0x41c0a1b7, tm_window_write);
EMU_REG_HOOK(0x41c0a1b8, 0x41c0a1bb, tm_window_write);
EMU_REG_HOOK(0x41e42e28, 0x41e42e2b, tm_window_write);
EMU_REG_HOOK(0x41e42e70, 0x41e42e7b, tm_window_write);
EMU_REG_HOOK(0x41c0a27c, 0x41c0a27f, tm_window_write);
EMU_REG_HOOK(0x41c0a280, 0x41c0a28b, tm_window_write);

}  // namespace
