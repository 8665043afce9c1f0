// Card memory accessors on the thread's mapped memory window, and the
// information block.
#include <cstdio>
#include <cstring>

#include "sdk/lib/pal/pal_assert.h"
#include "sdk/platform/pal/src/ipc/x86_64/palx86.h"
#include "sdk/platform/pal/src/pal_platform.h"

namespace {

// Single bytes up to an 8-byte boundary of the mapped address, whole words
// for the middle, single bytes for the tail: device memory sees no access
// wider than 8 bytes and no misaligned word.
template <class Byte, class Word>
void pal_mem_walk(uint8_t* va, uint64_t size, Byte byte, Word word) {
    // Single bytes run until va + i is 8-aligned. For a va ending in 0x5 and size 20, bytes 0 to 2
    // go singly, words at 3 and 11, then byte 19 alone.
    uint64_t i = 0;
    while (i < size && (reinterpret_cast<uintptr_t>(va + i) & 0x7) != 0) byte(i++);
    // i never passes size after the first loop, so size - i cannot wrap.
    for (; size - i >= 8; i += 8) word(i);
    while (i < size) byte(i++);
}

}  // namespace

int32_t pal_mem_rd(uint64_t pa, uint8_t* buffer, uint64_t size, uint32_t) {
    uint8_t* va;
    // A range outside the memory window still returns 0, with the buffer filled with 0xFF as if
    // nothing answered.
    if (!palx86_mem_io_va(pa, size, &va)) {
        memset(buffer, 0xff, size);
        return 0;
    }
    pal_mem_walk(
        va, size, [&](uint64_t i) { buffer[i] = palx86_io_rd<uint8_t>(va + i); },
        [&](uint64_t i) {
            uint64_t w = palx86_io_rd<uint64_t>(va + i);
            memcpy(buffer + i, &w, 8);
        });
    return 0;
}

int32_t pal_mem_wr(uint64_t pa, const uint8_t* buffer, uint64_t size, uint32_t) {
    uint8_t* va;
    if (!palx86_mem_io_va(pa, size, &va)) return -1;
    pal_mem_walk(
        va, size, [&](uint64_t i) { palx86_io_wr<uint8_t>(va + i, buffer[i]); },
        [&](uint64_t i) {
            uint64_t w;
            memcpy(&w, buffer + i, 8);
            palx86_io_wr<uint64_t>(va + i, w);
        });
    return 0;
}

int32_t pal_memset(uint64_t pa, uint8_t value, uint64_t size, uint32_t) {
    uint8_t* va;
    // Out of range, nothing is written and 0 bytes are reported; otherwise size is returned, cut
    // to 32 bits.
    if (!palx86_mem_io_va(pa, size, &va)) return 0;
    // Copies the byte into all eight lanes, so 0xAB becomes 0xABABABABABABABAB.
    uint64_t word = 0x0101010101010101ull * value;
    pal_mem_walk(
        va, size, [&](uint64_t i) { palx86_io_wr<uint8_t>(va + i, value); },
        [&](uint64_t i) { palx86_io_wr<uint64_t>(va + i, word); });
    return static_cast<int32_t>(static_cast<uint32_t>(size));
}

void* pal_mem_map(uint64_t pa, uint64_t size, uint32_t) {
    pal_log(3, "mem_map 0x%08lx sz %ld", pa, static_cast<long>(size));
    uint8_t* va;
    // Returns the BAR's own mapping, not a chunk, so the caller may go on past size.
    return palx86_mem_va(pa, size, &va) ? va : nullptr;
}

// The returned address belongs to the BAR's own mapping, so there is nothing to undo here.
void pal_mem_unmap(void*) {}

uint64_t pal_mem_ptov(uint64_t pa) {
    uint64_t va = 0;
    // Returns 0 when pa lies outside the memory window.
    return pal_hw_x86_mem_pa_to_va(pa, &va) == 0 ? va : 0;
}

uint64_t pal_mem_vtop(uint64_t va) {
    uint64_t pa = 0;
    int32_t rc = pal_hw_x86_mem_va_to_pa(&pa, va);
    // Aborts when va is not inside the thread's memory window.
    PAL_ASSERT(rc == 0);
    return pa;
}

uint64_t pal_mem_get_phys_totalsize() { return pal_hw_x86_mem_totalsize(); }

int pal_is_mem_region_avail(uint64_t, uint64_t) { return 1; }

uint64_t pal_pmem_va() {
    uint64_t va = 0;
    if (pal_hw_x86_pmem_va(&va) != 0 || va == 0) {
        fprintf(stderr, "pal_pmem_va: failed to map physical memory (check PAL_CARD_UUID / device availability)\n");
        return 0;
    }
    return va;
}

int32_t pal_get_sub_asic() {
    uint64_t va = 0;
    if (pal_hw_x86_pmem_va(&va) != 0 || va == 0) {
        fprintf(stderr, "pal_get_sub_asic: failed to access device memory\n");
        return 0;
    }
    // Offset 12 is sub_asic in palx86_info_s, after magic at 0, version at 4 and reserved at 8.
    return static_cast<int32_t>(palx86_io_rd<uint32_t>(reinterpret_cast<uint8_t*>(va) + 12));
}

int32_t physmem_map_init() {
    pal_log(1, "PALX API physmem_map_init not implemented");
    return 0;
}

uint64_t pal_emmc0_size() {
    pal_log(1, "PALX API pal_emmc0_size not implemented");
    return 0;
}
