// Direct register and memory access of a command worker against the
// emulated cards: BAR mapping, the information block check, the windows and
// their edges.
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "app/runtime/card_sdk.h"
#include "tests/pal/pal_test_util.h"

namespace {

using namespace paltest;

// Each test starts from a freshly reset emulator that holds exactly two cards, and builds the
// record for card 0; mapping is left to each test because a mapping belongs to the thread that
// made it.
class PalAccess : public ::testing::Test {
  protected:
    void SetUp() override {
        emu::reset();
        cards = emu::cards();
        ASSERT_EQ(cards.size(), 2u);
        card = card_record(cards[0]);
    }

    // Maps card 0 in the calling thread (the emulator's reset replaced the
    // BAR files that an earlier mapping pointed at).
    void map_card() {
        std::string err;
        ASSERT_EQ(card_sdk_init(card, err), 0) << err;
    }

    std::vector<emu::card_info> cards;
    card_s card;
};

// Each worker maps its own card in its own thread, so the same register address reaches card 0 in
// one thread and card 1 in the other; the seeded values 5 and 9 show which card each thread read.
TEST_F(PalAccess, WorkerThreadReadsSeededRegisterAndEnablesMemorySpace) {
    emu::ctl("reg 0 write " + std::to_string(ENV_REG) + " 0x5");
    emu::ctl("reg 1 write " + std::to_string(ENV_REG) + " 0x9");
    uint32_t seen[2] = {0, 0};
    int32_t rc[2] = {-1, -1};
    std::string err[2];
    std::vector<std::thread> workers;
    for (int i = 0; i < 2; i++) {
        // The index is captured by value so each thread keeps its own, while the arrays are shared
        // by reference and each thread touches only its own slot.
        workers.emplace_back([&, i] {
            card_s c = card_record(cards[i]);
            rc[i] = card_sdk_init(c, err[i]);
            seen[i] = pal_reg_rd32(ENV_REG);
            pal_reg_wr32(ENV_REG + 4, 0xa0 + i);
        });
    }
    // Joining before the checks makes every slot the threads wrote visible here.
    for (auto& t : workers) t.join();
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(rc[i], 0) << err[i];
        EXPECT_EQ(emu_reg(i, ENV_REG + 4), 0xa0u + i) << "each thread writes its own card";
        // The resource function's command register: memory space on, the rest off.
        auto cmd = bar_read(cards[i], "config", 4, 2);
        // The two command-register bytes at config offset 4 are joined little-endian; 0x0002 means
        // only the memory-space bit is set.
        EXPECT_EQ(cmd[0] | cmd[1] << 8, 0x0002);
    }
    EXPECT_EQ(seen[0], 5u);
    EXPECT_EQ(seen[1], 9u);
}

// Only card 1 holds 0x77, so the first read (card 0) gives 0 and the second gives 0x77, showing
// the second init replaced the first mapping.
TEST_F(PalAccess, SecondInitInOneThreadReplacesTheMapping) {
    emu::ctl("reg 1 write " + std::to_string(ENV_REG) + " 0x77");
    map_card();
    EXPECT_EQ(pal_reg_rd32(ENV_REG), 0u);
    card = card_record(cards[1]);
    map_card();
    EXPECT_EQ(pal_reg_rd32(ENV_REG), 0x77u);
}

// Magic and version are written as the first two words of resource4 before each init; among these
// cases only the magic decides, and with the right magic both version 1 and version 7 pass.
TEST_F(PalAccess, InformationBlockNeedsTheMagic) {
    struct info_case {
        uint32_t magic, version;
        bool accepted;
    } cases[] = {
        {0, 0, false},
        {0x70616C78, 1, true},
        {0x70616C78, 7, true},
        {0x12345678, 1, false},  // a non-zero version does not stand in for the magic
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.magic << "/" << c.version);
        uint32_t head[2] = {c.magic, c.version};
        bar_write(cards[0], "resource4", 0, head, sizeof(head));
        std::string err;
        // Stderr is captured around the init so an accepted block can be shown to print nothing
        // and a refused one to print the exact check message.
        testing::internal::CaptureStderr();
        int32_t rc = card_sdk_init(card, err);
        std::string stderr_text = testing::internal::GetCapturedStderr();
        if (c.accepted) {
            EXPECT_EQ(rc, 0) << err << stderr_text;
            EXPECT_EQ(stderr_text, "");
            continue;
        }
        EXPECT_EQ(rc, -1);
        EXPECT_EQ(err, "NIC " + card.uuid + " (" + card.bdf +
                            ") : ERROR - Failed to initialize PAL with resource device " + card.rsc_bdf + "\n");
        char expected[160];
        // The expected line sets the card's magic and version beside the host's, with no separator
        // between the magic part and the version part, exactly as it is printed.
        snprintf(expected, sizeof(expected),
                 "palx asic-magic/host-magic 0x%x/0x70616c78asic-version/host-version %d/1 check failed\n", c.magic,
                 static_cast<int>(c.version));
        EXPECT_EQ(stderr_text, expected);
    }
}

// Card 0 is mapped and its register seeded with 0x42 first, so after each refused init the earlier
// mapping can be checked as still in use.
TEST_F(PalAccess, ResourceBdfMustBeABdf) {
    map_card();
    emu::ctl("reg 0 write " + std::to_string(ENV_REG) + " 0x42");
    // Empty, shell-like and directory-climbing strings fail at the memory-enable step; a
    // well-formed BDF with no device behind it fails later, when its resource4 file cannot be
    // opened.
    struct bdf_case {
        std::string bdf, message;
    } cases[] = {
        {"", "device memenable failed\n"},
        {"0000:0a:00.0; touch /tmp/pwned", "device memenable failed\n"},
        {"0000:0a:00.0/../../../../tmp", "device memenable failed\n"},
        {"0000:7f:00.0", "/sys/bus/pci/devices/0000:7f:00.0/resource4: No such file or directory\n"},
    };
    for (const auto& [bad, message] : cases) {
        SCOPED_TRACE(bad);
        // A copy, so the fixture's record keeps its valid resource BDF for the next case.
        card_s c = card;
        c.rsc_bdf = bad;
        std::string err;
        testing::internal::CaptureStderr();
        EXPECT_EQ(card_sdk_init(c, err), -1);
        std::string stderr_text = testing::internal::GetCapturedStderr();
        EXPECT_NE(stderr_text.find(message), std::string::npos) << stderr_text;
        EXPECT_EQ(err, "NIC " + c.uuid + " (" + c.bdf + ") : ERROR - Failed to initialize PAL with resource device " +
                           bad + "\n");
        // A failed remap leaves the thread's working mapping alone.
        EXPECT_EQ(pal_reg_rd32(ENV_REG), 0x42u);
    }
    // The command text in the second case must never have run.
    EXPECT_EQ(access("/tmp/pwned", F_OK), -1);
}

TEST_F(PalAccess, MemoryWindowReadsAndWritesTheCardMemory) {
    map_card();
    // Mapped address 5 bytes past an 8-byte boundary: head bytes, one word, tail.
    const uint8_t seed[13] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    // Seeded straight through the BAR file, so the read checks only the window path.
    bar_write(cards[0], "resource2", 0x1005, seed, sizeof(seed));
    uint8_t got[13] = {};
    EXPECT_EQ(pal_mem_rd(MEM_BASE + 0x1005, got, sizeof(got)), 0);
    EXPECT_EQ(memcmp(got, seed, sizeof(seed)), 0);

    // Starts 3 bytes past an 8-byte boundary, a different split of head, words and tail from the
    // read above.
    const uint8_t text[21] = "twenty bytes of data";
    EXPECT_EQ(pal_mem_wr(MEM_BASE + 0x2003, text, 20), 0);
    EXPECT_EQ(bar_read(cards[0], "resource2", 0x2003, 20), std::vector<uint8_t>(text, text + 20));

    // A 19-byte fill from 0x3001; reading 21 bytes from 0x3000 also checks the byte on each side,
    // which must stay 0.
    EXPECT_EQ(sdk::lib::pal_mem_set(MEM_BASE + 0x3001, 0xa5, 19), sdk::lib::PAL_RET_OK);
    EXPECT_EQ(bar_read(cards[0], "resource2", 0x3000, 21),
              std::vector<uint8_t>({0, 0xa5, 0xa5, 0xa5, 0xa5, 0xa5, 0xa5, 0xa5, 0xa5, 0xa5, 0xa5,
                                    0xa5, 0xa5, 0xa5, 0xa5, 0xa5, 0xa5, 0xa5, 0xa5, 0xa5, 0}));
    // A zero-length fill is accepted and reports success.
    EXPECT_EQ(sdk::lib::pal_mem_set(MEM_BASE + 0x3001, 0xa5, 0), sdk::lib::PAL_RET_OK);

    // The direct mapping shows the same bytes seeded above, so its 13th byte is 13.
    uint8_t* va = static_cast<uint8_t*>(pal_mem_map(MEM_BASE + 0x1005, 13));
    ASSERT_NE(va, nullptr);
    EXPECT_EQ(va[12], 13);
}

// Every range that is not wholly inside its window: below it, past it,
// crossing its end, and wrapping around the address space.
TEST_F(PalAccess, RangesOutsideTheWindowsNeverTouchTheCard) {
    // The last 8 bytes of both windows get a known pattern, so any refused write that still
    // reached the end of a window would show in the check after its loop.
    map_card();
    const uint8_t tail[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    bar_write(cards[0], "resource2", MEM_SIZE - 8, tail, sizeof(tail));
    bar_write(cards[0], "resource0", REG_SIZE - 8, tail, sizeof(tail));
    // The wrapping case starts 4 bytes below 2^64, so start plus size overflows and must not pass
    // as an address inside the window.
    struct range_case {
        const char* what;
        uint64_t pa, size;
    } mem_cases[] = {
        {"below", MEM_BASE - 16, 8},
        {"past the end", MEM_BASE + MEM_SIZE, 8},
        {"crossing the end", MEM_BASE + MEM_SIZE - 4, 8},
        {"wrapping", UINT64_MAX - 3, 8},
    };
    std::vector<uint8_t> buf(8);
    for (const auto& c : mem_cases) {
        SCOPED_TRACE(c.what);
        // Out-of-window reads report success but fill the buffer with 0xff; zeroing it first makes
        // that fill visible.
        std::fill(buf.begin(), buf.begin() + c.size, 0);
        EXPECT_EQ(pal_mem_rd(c.pa, buf.data(), c.size), 0);
        EXPECT_TRUE(std::all_of(buf.begin(), buf.begin() + c.size, [](uint8_t b) { return b == 0xff; }));
        // Writes, fills and direct maps of the same ranges are all refused.
        EXPECT_NE(pal_mem_wr(c.pa, buf.data(), c.size), 0);
        EXPECT_NE(sdk::lib::pal_mem_set(c.pa, 0, c.size), sdk::lib::PAL_RET_OK);
        EXPECT_EQ(pal_mem_map(c.pa, c.size), nullptr);
    }
    EXPECT_EQ(bar_read(cards[0], "resource2", MEM_SIZE - 8, 8), std::vector<uint8_t>(tail, tail + 8));

    struct reg_case {
        const char* what;
        uint64_t pa;
        uint32_t words;
    } reg_cases[] = {
        {"past the end", REG_BASE + REG_SIZE, 1},
        {"crossing the end", REG_BASE + REG_SIZE - 4, 2},
        {"wrapping", UINT64_MAX - 3, 2},
    };
    for (const auto& c : reg_cases) {
        SCOPED_TRACE(c.what);
        uint32_t words[2] = {0, 0};
        testing::internal::CaptureStderr();
        // An out-of-range register read returns 0 and all-ones words, and prints the physical
        // address it could not map.
        EXPECT_EQ(pal_reg_rd32w(c.pa, words, c.words), 0);
        std::string stderr_text = testing::internal::GetCapturedStderr();
        char expected[64];
        snprintf(expected, sizeof(expected), "pal_reg_rd32w: failed to map pa 0x%lx\n", c.pa);
        EXPECT_EQ(stderr_text, expected);
        for (uint32_t i = 0; i < c.words; i++) EXPECT_EQ(words[i], 0xffffffffu);
        testing::internal::CaptureStderr();
        EXPECT_NE(pal_reg_wr32w(c.pa, words, c.words), 0);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("failed to map pa"), std::string::npos);
    }
    // The tail still holding its pattern shows that no refused register write reached the card.
    EXPECT_EQ(bar_read(cards[0], "resource0", REG_SIZE - 8, 8), std::vector<uint8_t>(tail, tail + 8));
}

TEST_F(PalAccess, MisalignedRegisterAddressStopsTheProgram) {
    map_card();
    // A register address that is not 4-byte aligned ends the process through an assertion rather
    // than returning an error; EXPECT_DEATH runs it in a child process.
    EXPECT_DEATH(pal_reg_rd32(ENV_REG + 2), "Assertion `\\(addr & 0x3\\) == 0' failed");
}

}  // namespace
