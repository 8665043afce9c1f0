// The platform library: register and memory access on the card's mapped
// BARs, and the library's own log. Unmangled names; command code does not
// include this header: it uses the entry points of sdk/lib/pal/card_sdk.h,
// which go through the dispatch layer so that capture and replay see them.
#pragma once

#include <cstdint>

extern "C" {

// Registers (card physical addresses in the register window). Reads outside
// the window give all ones, writes outside it are refused with -1; both print
// "<function>: failed to map pa 0x...". Misaligned addresses are programming
// errors.
uint8_t pal_reg_rd8(uint64_t pa);
uint16_t pal_reg_rd16(uint64_t pa);
uint32_t pal_reg_rd32(uint64_t pa);
uint64_t pal_reg_rd64(uint64_t pa);
int32_t pal_reg_wr8(uint64_t pa, uint8_t value);
int32_t pal_reg_wr16(uint64_t pa, uint16_t value);
int32_t pal_reg_wr32(uint64_t pa, uint32_t value);
int32_t pal_reg_wr64(uint64_t pa, uint64_t value);
// Consecutive 32-bit registers, one access each, ascending; the whole array
// must lie in the window.
void pal_reg_rd32w(uint64_t pa, uint32_t* data, uint32_t num_words);
int32_t pal_reg_wr32w(uint64_t pa, const uint32_t* data, uint32_t num_words);
// Two 32-bit accesses, low word first.
uint64_t pal_reg_rd64_safe(uint64_t pa);
int32_t pal_reg_wr64_safe(uint64_t pa, uint64_t value);
// Bits 0-3 of the chip's environment register.
uint32_t pal_get_env();

// Memory (card physical addresses in the memory window). The whole range must
// lie in the window: reads outside fill 0xFF and return 0, writes outside are
// refused with -1, fills outside return 0. Flags are not interpreted.
int32_t pal_mem_rd(uint64_t pa, uint8_t* buffer, uint64_t size, uint32_t flags);
int32_t pal_mem_wr(uint64_t pa, const uint8_t* buffer, uint64_t size, uint32_t flags);
// The size (low 32 bits) when done.
int32_t pal_memset(uint64_t pa, uint8_t value, uint64_t size, uint32_t flags);
void* pal_mem_map(uint64_t pa, uint64_t size, uint32_t flags);
void pal_mem_unmap(void* va);
uint64_t pal_mem_ptov(uint64_t pa);
uint64_t pal_mem_vtop(uint64_t va);
uint64_t pal_mem_get_phys_totalsize();
int pal_is_mem_region_avail(uint64_t pa, uint64_t size);
// The card's information block (start of BAR 4).
uint64_t pal_pmem_va();
int32_t pal_get_sub_asic();
int32_t physmem_map_init();
uint64_t pal_emmc0_size();

// The library's log: levels 3 to 5 only while enabled; with a module id the
// text goes to the trace callback, else to standard output.
void pal_set_log_enable(bool enable);
void pal_log(uint32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // extern "C"
