/*
 * Replaces five entries of sdk::lib::gl_pal_info with recording functions while a pal_recorder
 * lives. Those functions reach the recorder only through the file-static g_recorder, which the
 * constructor sets, so they may only run while one is installed. Register reads answer from regs,
 * or from fill for addresses not in it, and register writes update regs. Memory reads build their
 * bytes from the sparse mem map, while memory writes and sets are only logged. Every access
 * appends a line to seen, and the destructor puts back the saved table.
 */
#include "tests/support/pal_record.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace paltest {

namespace {

pal_recorder* g_recorder = nullptr;

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Text is formatted into 128 bytes, and vsnprintf cuts anything longer.
std::string format(const char* fmt, ...) {
    char b[128];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(b, sizeof(b), fmt, ap);
    va_end(ap);
    return b;
}

using sdk::lib::PAL_RET_OK;
using sdk::lib::pal_ret_t;

pal_ret_t rec_reg_read(uint64_t addr, uint32_t* data, uint32_t n) {
    for (uint32_t i = 0; i < n; i++) {
        // Word i lies at addr + 4i: n = 3 at 0x100 reads 0x100, 0x104 and 0x108 and logs three
        // entries.
        const uint64_t a = addr + 4 * i;
        auto it = g_recorder->regs.find(a);
        data[i] = it == g_recorder->regs.end() ? g_recorder->fill : it->second;
        g_recorder->seen.push_back(format("r 0x%lx", a));
    }
    return PAL_RET_OK;
}

pal_ret_t rec_reg_write(uint64_t addr, uint32_t* data, uint32_t n) {
    for (uint32_t i = 0; i < n; i++) {
        const uint64_t a = addr + 4 * i;
        g_recorder->regs[a] = data[i];
        g_recorder->seen.push_back(format("w 0x%lx 0x%x", a, data[i]));
    }
    return PAL_RET_OK;
}

pal_ret_t rec_mem_read(uint64_t addr, uint8_t* data, uint64_t size, uint32_t) {
    memset(data, 0, size);
    // The scan starts at the first seeded byte at or above addr and stops past the range: addr
    // 0x10, size 3, with only 0x11 seeded gives {0, b, 0}.
    for (auto it = g_recorder->mem.lower_bound(addr); it != g_recorder->mem.end() && it->first - addr < size; ++it) {
        data[it->first - addr] = it->second;
    }
    // A memory read is logged once per call, unlike register accesses.
    g_recorder->seen.push_back(format("mr 0x%lx %lu", addr, size));
    return PAL_RET_OK;
}

// Writes are not put into mem, so a later read does not see them.
pal_ret_t rec_mem_write(uint64_t addr, uint8_t* data, uint64_t size, uint32_t) {
    for (uint64_t i = 0; i < size; i++) g_recorder->seen.push_back(format("mw 0x%lx 0x%x", addr + i, data[i]));
    return PAL_RET_OK;
}

pal_ret_t rec_mem_set(uint64_t addr, uint8_t value, uint64_t size, uint32_t) {
    g_recorder->seen.push_back(format("ms 0x%lx 0x%x %lu", addr, value, size));
    return PAL_RET_OK;
}

}  // namespace

// The table is copied before any entry is replaced; entries other than these five stay as they
// were.
pal_recorder::pal_recorder() : saved_(sdk::lib::gl_pal_info) {
    g_recorder = this;
    auto& t = sdk::lib::gl_pal_info;
    t.reg_read = rec_reg_read;
    t.reg_write = rec_reg_write;
    t.mem_read = rec_mem_read;
    t.mem_write = rec_mem_write;
    t.mem_set = rec_mem_set;
}

pal_recorder::~pal_recorder() {
    sdk::lib::gl_pal_info = saved_;
    g_recorder = nullptr;
}

std::vector<std::string> pal_recorder::writes() const {
    std::vector<std::string> out;
    for (const auto& s : seen) {
        // Only entries starting with "w " are kept; "mw" and "ms" entries start with 'm' and fall
        // out.
        if (s.compare(0, 2, "w ") == 0) out.push_back(s);
    }
    return out;
}

void pal_recorder::set(uint64_t pa, std::initializer_list<uint32_t> words) {
    for (uint32_t w : words) {
        regs[pa] = w;
        pa += 4;
    }
}

void pal_recorder::set_mem64(uint64_t pa, uint64_t value) {
    // Little-endian: byte i at pa + i is bits 8i to 8i + 7 of value.
    for (int i = 0; i < 8; i++) mem[pa + i] = static_cast<uint8_t>(value >> (8 * i));
}

void pal_recorder::set_counter40(uint64_t pa, unsigned c, uint64_t value) {
    // Bits above 39 are dropped before placing.
    value &= (uint64_t{1} << 40) - 1;
    for (unsigned bit = 0; bit < 40; bit++) {
        // Counter bit k = 40c + bit goes to word k / 32 at bit k % 32: for c = 1, k = 40 is bit 8
        // of the word at pa + 4 and k = 79 is bit 15 of the word at pa + 8; other bits of those
        // words are kept.
        const unsigned k = 40 * c + bit;
        uint32_t& w = regs[pa + 4 * (k / 32)];
        const uint32_t mask = uint32_t{1} << (k % 32);
        w = (value >> bit) & 1 ? (w | mask) : (w & ~mask);
    }
}

}  // namespace paltest
