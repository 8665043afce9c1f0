// Direct register and memory access for command workers. A worker sets up
// its card once (card_sdk_map, through card_sdk_init or jvx_card_sdk_init),
// then uses these entry points (or the sdk::lib dispatchers) on card physical
// addresses inside the card's register and memory windows. Everything goes through the dispatch layer, so
// capture and replay see every access.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sdk/lib/pal/pal.h"

// What card_sdk_map could not do.
enum card_sdk_map_e : int32_t {
    CARD_SDK_MAP_OK = 0,
    CARD_SDK_MAP_BARS_FAILED = -1,  // the resource function's BARs could not be mapped
    CARD_SDK_MAP_PAL_FAILED = -2,   // the dispatch layer could not be set up
};

// Silences the card-side traces, maps the BARs of a card's resource function
// in the calling thread and sets up the dispatch layer (once per process) for
// the x86_64 host. card_sdk_init (app/runtime/card_sdk.h) and jvx_card_sdk_init (the
// API) word the failures for their callers.
card_sdk_map_e card_sdk_map(const std::string& rsc_bdf);

// Has the calling thread's register mapping made now for the given pages
// (card physical addresses of 4 KiB pages, ascending), one request per run
// of adjacent pages: a BAR file the kernel maps page by page (the
// emulator's) costs a fault per page at its first read otherwise, several
// hundred for a chip-wide scan. A BAR the kernel mapped whole refuses the
// request, which ends it; so does a thread without a mapping. Nothing is read
// or written on the card.
void card_sdk_regs_prefault(const std::vector<uint64_t>& pages);

// The same pages (ascending, no repeats) mapped once more for the calling
// thread, side by side, and made now; the thread's register accesses that
// fall wholly inside a run of adjacent pages of them go there from now on,
// the others where they went before. For a scan of registers that lie far
// apart: in the BAR's mapping each of their pages may cost a page table of
// its own, and a chunk of the BAR a mapping of its own. Nothing is read or
// written on the card; a thread without a mapping, or a window that cannot
// be made, keeps the accesses where they went.
void card_sdk_regs_window(const std::vector<uint64_t>& pages);

// Registers (addresses multiples of 4). Reads outside the register window give
// 0xffffffff words; writes outside it are refused (result 1).
uint32_t pal_reg_rd32(uint64_t pa);
int32_t pal_reg_rd32w(uint64_t pa, uint32_t* data, uint32_t num_words);
int32_t pal_reg_wr32(uint64_t pa, uint32_t value);
int32_t pal_reg_wr32w(uint64_t pa, const uint32_t* data, uint32_t num_words);

// Card memory. Reads outside the memory window give 0xff bytes; writes
// outside it are refused (result 1).
int32_t pal_mem_rd(uint64_t pa, uint8_t* buffer, uint64_t size, uint32_t flags = 0);
int32_t pal_mem_wr(uint64_t pa, const uint8_t* buffer, uint64_t size, uint32_t flags = 0);
// The mapped address of [pa, pa + size), or null outside the window.
void* pal_mem_map(uint64_t pa, uint64_t size, uint32_t flags = 0);
