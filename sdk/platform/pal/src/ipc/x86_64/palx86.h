// Per-thread mapping of a card's resource function (BAR 0 register window,
// BAR 2 memory window, BAR 4 information block) and the translation from
// card physical addresses to mapped addresses.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t PALX86_INFO_MAGIC = 0x70616C78;  // "palx"
constexpr uint32_t PALX86_INFO_VERSION = 1;

// The card's information block, at the start of BAR 4.
struct palx86_info_s {
    uint32_t magic;
    uint32_t version;
    uint32_t reserved;
    uint32_t sub_asic;
    uint64_t regs_base;  // card physical base of the register window (BAR 0)
    uint64_t mem_base;   // card physical base of the memory window (BAR 2)
} __attribute__((packed));
static_assert(sizeof(palx86_info_s) == 32);

struct palx86_window_s {
    uint8_t* va;    // mapped address
    uint64_t base;  // card physical base
    uint64_t size;  // bytes (size of the sysfs resource file)
};

// One run of adjacent register pages of the thread's register window
// (palx86_regs_window_set), mapped side by side with the others.
struct palx86_regs_run_s {
    uint64_t pa;    // card physical address of its first page
    uint64_t size;  // bytes, whole pages
    uint8_t* va;    // where it is mapped
};

// The accessors reach a BAR's pages through chunks of it, each mapped once
// more on its first access beside every other thread's chunks: a card's few
// pages then share the page tables of the others, where in the BAR's own
// mapping each card's would need tables of their own (a fault and a zeroed
// page each, dear under a hypervisor that shadows page tables). Chunks are
// aligned on their size within the BAR.
constexpr uint64_t PALX86_CHUNK = 64 << 10;
constexpr uint32_t PALX86_CHUNKS = 32;  // a thread's chunks; past them, the BAR's mapping

struct palx86_chunk_s {
    const uint8_t* bar;  // its first byte in the BAR's own mapping
    uint8_t* va;         // where it is mapped
};

// Plain data, so that the thread-local context needs no initialiser call on
// the access path.
struct palx86ctx_s {
    uint32_t initialised;  // 1 only once all three BARs are mapped
    char card_bdf[32];
    palx86_window_s regs;
    palx86_window_s mem;
    uint8_t* info_va;
    uint64_t info_size;
    char rsc_bdf[32];  // the resource function the windows map
    // The register window: its runs, ascending, each mapped on its own; null:
    // none.
    const palx86_regs_run_s* runs;
    uint32_t run_count;
    // The chunks mapped so far, in the order of their first access, and the
    // one the last access went to.
    uint32_t chunk_count;
    uint32_t chunk_last;
    palx86_chunk_s chunks[PALX86_CHUNKS];
};

// Every worker thread maps its own card; a new thread starts unmapped (zeroed).
extern thread_local palx86ctx_s palx86ctx;

// Maps the three BARs of the resource function (after enabling its memory
// space); remaps on every call. 0, or -1 with the reason on stderr, leaving
// the thread's previous mapping in place.
int32_t palx86_init_with_rsc_bdf(const char* rsc_bdf);
// Maps the card's resource function unless the thread has a mapping.
int32_t pal_hw_x86_init(const char* card_bdf);
// First-use mapping when no command prepared one: PAL_CARD_UUID, else
// PAL_RESDEV_BDF, else the first resource function lspci lists.
int32_t palx86_lazy_init();

int32_t pal_hw_x86_regs_pa_to_va(uint64_t pa, uint64_t* va);
int32_t pal_hw_x86_mem_pa_to_va(uint64_t pa, uint64_t* va);
int32_t pal_hw_x86_mem_va_to_pa(uint64_t* pa, uint64_t va);
uint64_t pal_hw_x86_mem_totalsize();
int32_t pal_hw_x86_pmem_va(uint64_t* va);

// The mapped address of [pa, pa + size) when all of it lies in the window;
// a range that crosses the end, or wraps, is outside.
inline bool palx86_window_va(const palx86_window_s& w, uint64_t pa, uint64_t size, uint8_t** va) {
    if (pa < w.base) return false;
    uint64_t off = pa - w.base;
    if (size > w.size || off > w.size - size) return false;
    *va = w.va + off;
    return true;
}

// Maps the given register pages (card physical addresses of 4 KiB pages,
// ascending, no repeats) once more, side by side,
// and has the thread's register accesses that fall wholly inside one run of
// them go there, in place of the BAR's own mapping. Pages are made now.
// Pages outside the register window are left out. 0, or -1 when the thread
// has no mapping or the window could not be made (the accesses then go where
// they went before).
int32_t palx86_regs_window_set(const uint64_t* pages, size_t count);
// The mapped address of [pa, pa + size) in the register window, when all of
// it lies in one run.
bool palx86_regs_window_va(uint64_t pa, uint64_t size, uint8_t** va);

// Maps the chunk of w at offset off (a multiple of PALX86_CHUNK) and adds it
// to the thread's chunks; null when it cannot (the thread has all its chunks,
// the chunk would pass the BAR's end, or the mapping failed).
uint8_t* palx86_chunk_map(const palx86_window_s& w, uint64_t off);

// As palx86_window_va, with the address in the range's chunk when the range
// lies in one chunk and the chunk is or can be mapped; else in the BAR's own
// mapping. For accesses only: an address handed to a caller, who may go on
// from it past the range, is the BAR's own.
inline bool palx86_chunk_va(const palx86_window_s& w, uint64_t pa, uint64_t size, uint8_t** va) {
    if (!palx86_window_va(w, pa, size, va)) return false;
    const uint64_t off = pa - w.base;
    const uint64_t first = off & ~(PALX86_CHUNK - 1);
    if (off - first + size > PALX86_CHUNK) return true;
    palx86ctx_s& c = palx86ctx;
    const uint8_t* const at = w.va + first;
    uint32_t i = c.chunk_last;
    if (i >= c.chunk_count || c.chunks[i].bar != at) {
        for (i = 0; i < c.chunk_count && c.chunks[i].bar != at; i++) {
        }
    }
    if (i < c.chunk_count) {
        c.chunk_last = i;
        *va = c.chunks[i].va + (off - first);
    } else if (uint8_t* m = palx86_chunk_map(w, first)) {
        *va = m + (off - first);
    }
    return true;
}

// The address of a register access: the register window's when a run holds
// the range, else a chunk's.
inline bool palx86_regs_va(uint64_t pa, uint64_t size, uint8_t** va) {
    if (!palx86ctx.initialised) palx86_lazy_init();
    if (palx86ctx.runs && palx86_regs_window_va(pa, size, va)) return true;
    return palx86_chunk_va(palx86ctx.regs, pa, size, va);
}

// The address of a card memory access.
inline bool palx86_mem_io_va(uint64_t pa, uint64_t size, uint8_t** va) {
    if (!palx86ctx.initialised) palx86_lazy_init();
    return palx86_chunk_va(palx86ctx.mem, pa, size, va);
}

// The BAR's own address of card memory, for a caller that keeps it.
inline bool palx86_mem_va(uint64_t pa, uint64_t size, uint8_t** va) {
    if (!palx86ctx.initialised) palx86_lazy_init();
    return palx86_window_va(palx86ctx.mem, pa, size, va);
}

// One load or store of exactly the type's width on device memory; the type's
// alignment is dropped so that the compiler never assumes more than the
// address gives.
template <class T>
inline T palx86_io_rd(const uint8_t* va) {
    typedef T __attribute__((aligned(1), may_alias)) io_t;
    return *reinterpret_cast<const volatile io_t*>(va);
}

template <class T>
inline void palx86_io_wr(uint8_t* va, T value) {
    typedef T __attribute__((aligned(1), may_alias)) io_t;
    *reinterpret_cast<volatile io_t*>(va) = value;
}
