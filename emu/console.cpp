// The card's telnet register console: "devmem ADDRESS [WIDTH [VALUE]]" reads
// or writes the register window (BAR 0) and the memory window (BAR 2) that
// the host maps too, so a write here shows in the BAR files and the other
// way round. Register writes of 32 bits go through the register hooks.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "emu/core.h"

namespace emu {

namespace {

bool parse_u64(const std::string& s, uint64_t* out) {
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    unsigned long long v = strtoull(s.c_str(), &end, 0);
    if (*end || errno) return false;
    *out = v;
    return true;
}

// The mapped bytes behind [pa, pa + width / 8), or null outside both windows.
uint8_t* window(card_state& card, uint64_t pa, unsigned width) {
    const uint64_t n = width / 8;
    if (card.regs && pa >= REG_WINDOW_BASE && pa - REG_WINDOW_BASE <= REG_WINDOW_SIZE - n) {
        return card.regs + (pa - REG_WINDOW_BASE);
    }
    if (card.mem && pa >= MEM_WINDOW_BASE && pa - MEM_WINDOW_BASE <= MEM_WINDOW_SIZE - n) {
        return card.mem + (pa - MEM_WINDOW_BASE);
    }
    return nullptr;
}

std::string devmem(card_state& card, const std::vector<std::string>& w) {
    uint64_t pa = 0, width = 32, value = 0;
    if (w.size() < 2 || w.size() > 4 || !parse_u64(w[1], &pa) || (w.size() >= 3 && !parse_u64(w[2], &width)) ||
        (w.size() == 4 && !parse_u64(w[3], &value)) || (width != 8 && width != 16 && width != 32)) {
        return "Usage: devmem ADDRESS [WIDTH [VALUE]]\n";
    }
    if (pa % (width / 8) != 0) return "devmem: misaligned address\n";
    uint8_t* p = window(card, pa, static_cast<unsigned>(width));
    if (!p) {
        char b[96];
        snprintf(b, sizeof(b), "devmem: address 0x%" PRIx64 " is outside the card's windows\n", pa);
        return b;
    }
    char b[64];
    if (w.size() == 4) {
        if (width == 32 && p >= card.regs && p < card.regs + REG_WINDOW_SIZE) {
            reg_write32_hooked(card, pa, static_cast<uint32_t>(value));
        } else {
            memcpy(p, &value, width / 8);  // little-endian: the low bytes
        }
        return "";
    }
    uint32_t v = 0;
    memcpy(&v, p, width / 8);
    snprintf(b, sizeof(b), "Read value 0x%0*X\n", static_cast<int>(width / 4), v);
    return b;
}

}  // namespace

std::string console_line(int card_index, const std::string& line) {
    std::string text = line;
    while (!text.empty() && (text.back() == '\r' || text.back() == ' ')) text.pop_back();
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) words.push_back(word);

    emulator& e = g_emu();
    std::lock_guard<std::mutex> lock(e.mu);
    if (words.empty()) return "";
    e.log.push_back("card=" + std::to_string(card_index) + " telnet " + text);
    card_state& card = *e.cards.at(card_index);
    const std::string& cmd = words[0];
    if (cmd == "devmem") return devmem(card, words);
    if (cmd == "test") return "test ok\n";
    if (text == "show version") return "ostrel console 1.0 (card emulator)\n";
    if (cmd == "log" && words.size() >= 3 && words[1] == "backend") return "";
    return cmd + ": command not found\n";
}

}  // namespace emu
