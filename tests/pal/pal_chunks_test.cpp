// A worker's accesses to card memory and registers outside any register
// window go through chunks of the BAR, each mapped once more on its first
// access beside the other threads' chunks. They must read and write the
// card's own bytes, of the card the thread maps now, whatever the number of
// chunks, while the addresses handed to callers stay the BAR's own.
#include <barrier>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/runtime/card_sdk.h"
#include "sdk/platform/pal/src/ipc/x86_64/palx86.h"
#include "tests/pal/pal_test_util.h"
#include "tests/support/proc_self.h"

namespace {

using namespace paltest;

using testsupport::open_fds;
using testsupport::page_present;

class PalChunks : public PalCards {};

// Reads, writes and fills inside one chunk, and a read across two chunks,
// all see the card's memory; the chunk's pages are made, not the BAR's own,
// and the address pal_mem_map gives is the BAR's (it translates back).
TEST_F(PalChunks, MemoryAccessesGoThroughChunksAndSeeTheCard) {
    const uint64_t edge = PALX86_CHUNK * 3;  // a chunk boundary
    std::vector<uint8_t> seed(64);
    for (size_t i = 0; i < seed.size(); i++) seed[i] = static_cast<uint8_t>(i + 1);
    bar_write(cards[0], "resource2", 0x2000, seed.data(), seed.size());
    bar_write(cards[0], "resource2", edge - 32, seed.data(), seed.size());
    std::thread([&] {
        map_card(0);
        std::vector<uint8_t> got(64);
        EXPECT_EQ(pal_mem_rd(MEM_BASE + 0x2000, got.data(), got.size()), 0);
        EXPECT_EQ(got, seed);
        EXPECT_EQ(palx86ctx.chunk_count, 1u);
        EXPECT_FALSE(page_present(reinterpret_cast<uint64_t>(palx86ctx.mem.va + 0x2000)))
            << "read through the BAR's own mapping";

        const uint8_t text[] = "through a chunk";
        EXPECT_EQ(pal_mem_wr(MEM_BASE + 0x3003, text, sizeof(text)), 0);
        EXPECT_EQ(bar_read(cards[0], "resource2", 0x3003, sizeof(text)),
                  std::vector<uint8_t>(text, text + sizeof(text)));
        EXPECT_EQ(sdk::lib::pal_mem_set(MEM_BASE + 0x4001, 0x5a, 7), sdk::lib::PAL_RET_OK);
        EXPECT_EQ(bar_read(cards[0], "resource2", 0x4000, 9),
                  std::vector<uint8_t>({0, 0x5a, 0x5a, 0x5a, 0x5a, 0x5a, 0x5a, 0x5a, 0}));

        // Across a chunk boundary: the BAR's own mapping, the same bytes.
        std::fill(got.begin(), got.end(), 0);
        EXPECT_EQ(pal_mem_rd(MEM_BASE + edge - 32, got.data(), got.size()), 0);
        EXPECT_EQ(got, seed);
        EXPECT_EQ(palx86ctx.chunk_count, 1u);

        auto* va = static_cast<uint8_t*>(pal_mem_map(MEM_BASE + 0x2000, 64));
        ASSERT_NE(va, nullptr);
        EXPECT_EQ(va, palx86ctx.mem.va + 0x2000);
        uint64_t pa = 0;
        EXPECT_EQ(pal_hw_x86_mem_va_to_pa(&pa, reinterpret_cast<uint64_t>(va)), 0);
        EXPECT_EQ(pa, MEM_BASE + 0x2000);
        EXPECT_EQ(va[63], 64);
    }).join();
}

// Registers outside a window go through chunks of the register BAR, and a
// thread that has used all its chunks still reads every register (the rest
// through the BAR's own mapping).
TEST_F(PalChunks, RegistersPastTheLastChunkStillReadTheCard) {
    const uint32_t k_regs = PALX86_CHUNKS + 4;
    for (uint32_t i = 0; i < k_regs; i++) {
        emu::ctl("reg 0 write " + std::to_string(REG_BASE + i * PALX86_CHUNK * 2 + 8) + " " +
                 std::to_string(0x1000 + i));
    }
    std::thread([&] {
        map_card(0);
        for (uint32_t i = 0; i < k_regs; i++) {
            EXPECT_EQ(pal_reg_rd32(REG_BASE + i * PALX86_CHUNK * 2 + 8), 0x1000u + i) << "register " << i;
        }
        EXPECT_EQ(palx86ctx.chunk_count, PALX86_CHUNKS);
        // Again, out of order: each chunk is found, none mapped twice.
        for (uint32_t i = k_regs; i-- > 0;) {
            EXPECT_EQ(pal_reg_rd32(REG_BASE + i * PALX86_CHUNK * 2 + 8), 0x1000u + i) << "register " << i;
        }
        EXPECT_EQ(pal_reg_wr32(REG_BASE + 12, 0x77), 0);
        EXPECT_EQ(emu_reg(0, REG_BASE + 12), 0x77u);
    }).join();
}

// A thread that maps another card reads that card's bytes at addresses the
// first card's chunks covered; the first card's chunks and descriptors go
// with it, and a thread's descriptors end with the thread.
TEST_F(PalChunks, AnotherCardLeavesNoChunkOrDescriptorBehind) {
    for (int c = 0; c < 2; c++) {
        emu::ctl("reg " + std::to_string(c) + " write " + std::to_string(ENV_REG) + " " + std::to_string(0x50 + c));
        const uint8_t byte = static_cast<uint8_t>(0xc0 + c);
        bar_write(cards[c], "resource2", 0x100, &byte, 1);
    }
    const size_t fds_before = open_fds();
    std::thread([&] {
        for (size_t c : {0, 1, 0}) {
            map_card(c);
            EXPECT_EQ(palx86ctx.chunk_count, 0u);
            EXPECT_EQ(pal_reg_rd32(ENV_REG), 0x50u + c) << "card " << c;
            uint8_t b = 0;
            EXPECT_EQ(pal_mem_rd(MEM_BASE + 0x100, &b, 1), 0);
            EXPECT_EQ(b, 0xc0 + c) << "card " << c;
        }
    }).join();
    EXPECT_EQ(open_fds(), fds_before);
}

// Workers of one command map their chunks at once, on one card or the
// other: each reads and writes its own card.
TEST_F(PalChunks, ChunksOfManyThreadsKeepToTheirCards) {
    for (int c = 0; c < 2; c++) {
        emu::ctl("reg " + std::to_string(c) + " write " + std::to_string(ENV_REG) + " " + std::to_string(0x60 + c));
    }
    constexpr int k_threads = 8;
    std::barrier sync(k_threads);
    workers_run(k_threads, [&](int t, int c) {
        sync.arrive_and_wait();
        EXPECT_EQ(pal_reg_rd32(ENV_REG), 0x60u + c) << "thread " << t;
        const uint64_t word = 0x1111111111111111ull * static_cast<uint64_t>(t + 1);
        EXPECT_EQ(pal_mem_wr(MEM_BASE + 0x800 + 8 * t, reinterpret_cast<const uint8_t*>(&word), 8), 0);
        sync.arrive_and_wait();
        for (int o = c; o < k_threads; o += 2) {
            uint64_t got = 0;
            EXPECT_EQ(pal_mem_rd(MEM_BASE + 0x800 + 8 * o, reinterpret_cast<uint8_t*>(&got), 8), 0);
            EXPECT_EQ(got, 0x1111111111111111ull * static_cast<uint64_t>(o + 1)) << "thread " << t;
        }
    });
}

}  // namespace
