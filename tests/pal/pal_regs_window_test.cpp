// A worker's register window: chosen register pages of its card mapped once
// more, side by side, for a scan of registers that lie far apart. Accesses
// inside a run of its pages go there, the others to chunks of the BAR, and
// all see the same registers.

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

// Two adjacent pages of a pipeline's stage block and a page of a data cache
// 500 MiB below them.
constexpr uint64_t k_run = 0x41c41000;
constexpr uint64_t k_far = 0x22883000;
constexpr uint64_t k_page = 0x1000;

using testsupport::page_present;

// Where the BAR's own mapping holds pa.
uint64_t bar_va(uint64_t pa) {
    uint64_t va = 0;
    EXPECT_EQ(pal_hw_x86_regs_pa_to_va(pa, &va), 0);
    return va;
}

class PalRegsWindow : public PalCards {
  protected:
    void reg_write(int card, uint64_t pa, uint32_t v) {
        emu::ctl("reg " + std::to_string(card) + " write " + std::to_string(pa) + " " + std::to_string(v));
    }
};

// Reads and writes through the window, inside a run, across the two pages of
// a run, and across a run's end into a page it does not hold; the BAR's own
// mapping of the window's pages stays untouched meanwhile.
TEST_F(PalRegsWindow, AccessesInsideARunGoThroughTheWindow) {
    reg_write(0, k_run + 0x8c, 0x11);
    reg_write(0, k_run + 0xffc, 0x22);
    reg_write(0, k_run + k_page, 0x33);
    reg_write(0, k_run + 2 * k_page - 4, 0x44);
    reg_write(0, k_run + 2 * k_page, 0x55);
    reg_write(0, k_far + 4, 0x66);
    map_card(0);
    card_sdk_regs_window({k_far, k_run, k_run + k_page});

    EXPECT_EQ(pal_reg_rd32(k_run + 0x8c), 0x11u);
    EXPECT_EQ(pal_reg_rd32(k_far + 4), 0x66u);
    uint32_t across[2] = {};
    EXPECT_EQ(pal_reg_rd32w(k_run + 0xffc, across, 2), 0);
    EXPECT_EQ(across[0], 0x22u);
    EXPECT_EQ(across[1], 0x33u);
    EXPECT_EQ(pal_reg_wr32(k_far + 8, 0x77), 0);
    EXPECT_EQ(emu_reg(0, k_far + 8), 0x77u);
    EXPECT_FALSE(page_present(bar_va(k_run)));
    EXPECT_FALSE(page_present(bar_va(k_far)));

    // Past the run's end: a chunk of the BAR, the same registers.
    uint32_t out[2] = {};
    EXPECT_EQ(pal_reg_rd32w(k_run + 2 * k_page - 4, out, 2), 0);
    EXPECT_EQ(out[0], 0x44u);
    EXPECT_EQ(out[1], 0x55u);
    // The address a caller is given is the BAR's, valid past the window.
    const uint64_t va = bar_va(k_run);
    EXPECT_EQ(*reinterpret_cast<volatile uint32_t*>(va + 2 * k_page), 0x55u);
    EXPECT_EQ(*reinterpret_cast<volatile uint32_t*>(va + 0x8c), 0x11u);
}

// Pages outside the register window are left out of it, and accesses there
// fail as before; a window of no usable page changes nothing, nor does one
// asked for by a thread that has mapped no card.
TEST_F(PalRegsWindow, PagesOutsideTheRegisterWindowAreLeftOut) {
    reg_write(0, REG_SIZE - 4, 0x99);
    map_card(0);
    card_sdk_regs_window({REG_SIZE - k_page, REG_SIZE, UINT64_MAX & ~(k_page - 1)});
    EXPECT_EQ(pal_reg_rd32(REG_SIZE - 4), 0x99u);
    uint32_t words[2] = {};
    testing::internal::CaptureStderr();
    EXPECT_EQ(pal_reg_rd32w(REG_SIZE - 4, words, 2), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "pal_reg_rd32w: failed to map pa 0x7ffffffc\n");
    EXPECT_EQ(words[0], 0xffffffffu);

    card_sdk_regs_window({REG_SIZE});
    EXPECT_EQ(pal_reg_rd32(REG_SIZE - 4), 0x99u);

    std::thread([] {
        card_sdk_regs_window({ENV_REG & ~(k_page - 1)});
        EXPECT_EQ(palx86ctx.initialised, 0u);
        EXPECT_EQ(palx86ctx.runs, nullptr);
    }).join();
}

// A thread that maps another card leaves the first card's window behind;
// a second window replaces the first.
TEST_F(PalRegsWindow, AnotherCardOrWindowReplacesIt) {
    reg_write(0, ENV_REG, 0x5);
    reg_write(1, ENV_REG, 0x9);
    reg_write(1, k_far, 0xa);
    map_card(0);
    card_sdk_regs_window({ENV_REG & ~(k_page - 1)});
    EXPECT_EQ(pal_reg_rd32(ENV_REG), 0x5u);
    map_card(1);
    EXPECT_EQ(palx86ctx.runs, nullptr);
    EXPECT_EQ(pal_reg_rd32(ENV_REG), 0x9u);

    card_sdk_regs_window({ENV_REG & ~(k_page - 1)});
    card_sdk_regs_window({k_far});
    EXPECT_EQ(palx86ctx.run_count, 1u);
    EXPECT_EQ(pal_reg_rd32(k_far), 0xau);
    EXPECT_EQ(pal_reg_rd32(ENV_REG), 0x9u);
}

// Every worker of a command sets a window at once, on one card or another,
// and sets another later: no thread's window lands on another's, each reads
// its own card's registers, through the first window and the second.
TEST_F(PalRegsWindow, WindowsOfManyThreadsKeepToTheirCards) {
    for (int c = 0; c < 2; c++) {
        reg_write(c, k_run + 0x8c, 0x100 + c);
        reg_write(c, k_run + k_page, 0x200 + c);
        reg_write(c, k_far + 4, 0x300 + c);
        reg_write(c, ENV_REG, 0x400 + c);
    }
    constexpr int k_threads = 8;
    std::barrier sync(k_threads);
    workers_run(k_threads, [&](int t, int c) {
        card_sdk_regs_window({k_far, k_run, k_run + k_page});
        EXPECT_EQ(palx86ctx.run_count, 2u);
        sync.arrive_and_wait();
        EXPECT_EQ(pal_reg_rd32(k_run + 0x8c), 0x100u + c) << "thread " << t;
        EXPECT_EQ(pal_reg_rd32(k_run + k_page), 0x200u + c) << "thread " << t;
        EXPECT_EQ(pal_reg_rd32(k_far + 4), 0x300u + c) << "thread " << t;
        card_sdk_regs_window({ENV_REG & ~(k_page - 1), k_far});
        sync.arrive_and_wait();
        EXPECT_EQ(pal_reg_rd32(ENV_REG), 0x400u + c) << "thread " << t;
        EXPECT_EQ(pal_reg_rd32(k_far + 4), 0x300u + c) << "thread " << t;
        EXPECT_EQ(pal_reg_rd32(k_run + 0x8c), 0x100u + c) << "thread " << t;
    });
}

// Windows keep working once the room set aside for all of them is used up
// (every window takes new room: some 16000 of one page fill it).
TEST_F(PalRegsWindow, WindowsPastTheSharedRoomStillWork) {
    reg_write(0, ENV_REG, 0x5);
    reg_write(0, k_far + 4, 0x6);
    map_card(0);
    for (int i = 0; i < 17000; i++) {
        card_sdk_regs_window({i % 2 ? k_far : ENV_REG & ~(k_page - 1)});
        ASSERT_EQ(palx86ctx.run_count, 1u) << "window " << i;
        ASSERT_EQ(pal_reg_rd32(i % 2 ? k_far + 4 : ENV_REG), i % 2 ? 0x6u : 0x5u) << "window " << i;
    }
    card_sdk_regs_window({k_far, k_run});
    EXPECT_EQ(palx86ctx.run_count, 2u);
    EXPECT_EQ(pal_reg_rd32(k_far + 4), 0x6u);
    EXPECT_EQ(pal_reg_rd32(ENV_REG), 0x5u);
}

}  // namespace
