// Direct register and memory access for command workers. A worker calls
// card_sdk_init once for its card, then uses these entry points (or the
// sdk::lib dispatchers) on card physical addresses inside the card's
// register and memory windows. Everything goes through the dispatch layer, so
// capture and replay see every access.
#pragma once

#include <cstdint>
#include <string>

#include "app/card.h"
#include "sdk/lib/pal/pal.h"

// Silences the card-side traces, maps the card's BARs in the calling thread
// and sets up the dispatch layer (once per process) for the x86_64 host.
// 0, or -1 with error set to the card's message line.
int32_t card_sdk_init(card_s& card, std::string& error);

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
