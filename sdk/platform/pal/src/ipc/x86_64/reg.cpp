// Register accessors on the thread's mapped register window.
#include <cstdio>

#include "sdk/lib/pal/pal_assert.h"
#include "sdk/platform/pal/src/ipc/x86_64/palx86.h"
#include "sdk/platform/pal/src/pal_platform.h"

namespace {

constexpr uint64_t PAL_ENV_REG = 0x10680010;

void pal_reg_unmapped(const char* fn, uint64_t pa) { fprintf(stderr, "%s: failed to map pa 0x%lx\n", fn, pa); }

template <class T>
T pal_reg_rd(const char* fn, uint64_t pa) {
    uint8_t* va;
    if (!palx86_regs_va(pa, sizeof(T), &va)) {
        pal_reg_unmapped(fn, pa);
        return static_cast<T>(~T(0));
    }
    return palx86_io_rd<T>(va);
}

template <class T>
int32_t pal_reg_wr(const char* fn, uint64_t pa, T value) {
    uint8_t* va;
    if (!palx86_regs_va(pa, sizeof(T), &va)) {
        pal_reg_unmapped(fn, pa);
        return -1;
    }
    palx86_io_wr<T>(va, value);
    return 0;
}

}  // namespace

uint8_t pal_reg_rd8(uint64_t pa) { return pal_reg_rd<uint8_t>(__func__, pa); }

uint16_t pal_reg_rd16(uint64_t pa) {
    // The mask is the access width minus one. A 16-bit access needs bit 0 clear; the 32-bit and
    // 64-bit accessors use 0x3 and 0x7.
    PAL_ASSERT((pa & 0x1) == 0);
    return pal_reg_rd<uint16_t>(__func__, pa);
}

uint32_t pal_reg_rd32(uint64_t pa) {
    PAL_ASSERT((pa & 0x3) == 0);
    return pal_reg_rd<uint32_t>(__func__, pa);
}

uint64_t pal_reg_rd64(uint64_t pa) {
    PAL_ASSERT((pa & 0x7) == 0);
    return pal_reg_rd<uint64_t>(__func__, pa);
}

int32_t pal_reg_wr8(uint64_t pa, uint8_t value) { return pal_reg_wr<uint8_t>(__func__, pa, value); }

int32_t pal_reg_wr16(uint64_t pa, uint16_t value) {
    PAL_ASSERT((pa & 0x1) == 0);
    return pal_reg_wr<uint16_t>(__func__, pa, value);
}

int32_t pal_reg_wr32(uint64_t pa, uint32_t value) {
    PAL_ASSERT((pa & 0x3) == 0);
    return pal_reg_wr<uint32_t>(__func__, pa, value);
}

int32_t pal_reg_wr64(uint64_t pa, uint64_t value) {
    PAL_ASSERT((pa & 0x7) == 0);
    return pal_reg_wr<uint64_t>(__func__, pa, value);
}

void pal_reg_rd32w(uint64_t addr, uint32_t* data, uint32_t num_words) {
    PAL_ASSERT((addr & 0x3) == 0);
    uint8_t* va;
    // The whole range is checked once. Using 4ull keeps 4 * num_words in 64 bits, so a large count
    // does not wrap.
    if (!palx86_regs_va(addr, 4ull * num_words, &va)) {
        pal_reg_unmapped(__func__, addr);
        // Each word reads as all ones, just as a single failed pal_reg_rd32 would.
        for (uint32_t i = 0; i < num_words; i++) data[i] = 0xffffffff;
        return;
    }
    for (uint32_t i = 0; i < num_words; i++) data[i] = palx86_io_rd<uint32_t>(va + 4ull * i);
}

int32_t pal_reg_wr32w(uint64_t addr, const uint32_t* data, uint32_t num_words) {
    uint8_t* va;
    if (!palx86_regs_va(addr, 4ull * num_words, &va)) {
        pal_reg_unmapped(__func__, addr);
        return -1;
    }
    for (uint32_t i = 0; i < num_words; i++) palx86_io_wr<uint32_t>(va + 4ull * i, data[i]);
    return 0;
}

uint64_t pal_reg_rd64_safe(uint64_t pa) {
    uint32_t w[2];
    pal_reg_rd32w(pa, w, 2);
    // w[0] is the low word. For example, w[0]=0x89ABCDEF and w[1]=0x01234567 give
    // 0x0123456789ABCDEF. If the range is unmapped, the result is all ones.
    return static_cast<uint64_t>(w[1]) << 32 | w[0];
}

int32_t pal_reg_wr64_safe(uint64_t pa, uint64_t value) {
    const uint32_t w[2] = {static_cast<uint32_t>(value), static_cast<uint32_t>(value >> 32)};
    return pal_reg_wr32w(pa, w, 2);
}

// Only bits 0 to 3 are kept; a register value ending in 0x3A gives 0xA.
uint32_t pal_get_env() { return pal_reg_rd32(PAL_ENV_REG) & 0xf; }
