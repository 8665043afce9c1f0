// Per-thread mapping of a card's resource function (BAR 0 register window,
// BAR 2 memory window, BAR 4 information block) and the translation from
// card physical addresses to mapped addresses.
#pragma once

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

// Plain data, so that the thread-local context needs no initialiser call on
// the access path.
struct palx86ctx_s {
    uint32_t initialised;  // 1 only once all three BARs are mapped
    char card_bdf[32];
    palx86_window_s regs;
    palx86_window_s mem;
    uint8_t* info_va;
    uint64_t info_size;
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

inline bool palx86_regs_va(uint64_t pa, uint64_t size, uint8_t** va) {
    if (!palx86ctx.initialised) palx86_lazy_init();
    return palx86_window_va(palx86ctx.regs, pa, size, va);
}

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
