// Capture of register and memory accesses into files and their replay, on
// the x86_64 host back-end against the emulated card. Capture and replay are
// chosen per thread, so every phase runs in a thread of its own.
#include <cstring>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "app/runtime/card_sdk.h"
#include "tests/pal/pal_test_util.h"
#include "tests/support/pal_record.h"

namespace {

using namespace paltest;
using sdk::lib::PAL_RET_NOK;
using sdk::lib::PAL_RET_OK;
using sdk::lib::pal_ret_t;

// Every capture file name contains the directory and the build string that goes into BLD_VERSION.
const char* const CAPTURE_DIR = "/tmp/rwcap";
const char* const BUILD = "7.1.0-3";

// Runs f in a new thread and waits for it, so each phase gets fresh per-thread capture or replay
// state.
template <class F>
void in_thread(F f) {
    std::thread t(f);
    t.join();
}

class PalCapture : public ::testing::Test {
  protected:
    void SetUp() override {
        emu::reset();
        cards = emu::cards();
        ASSERT_FALSE(cards.empty());
        card = card_record(cards[0]);
        // Earlier captures are removed so that every file a test reads comes from that test.
        std::filesystem::remove_all(CAPTURE_DIR);
        setenv("BLD_VERSION", BUILD, 1);
        // The process name read from /proc/self/comm is part of every capture file name.
        std::ifstream comm("/proc/self/comm");
        std::getline(comm, process);
    }

    void map_card() {
        std::string err;
        ASSERT_EQ(card_sdk_init(card, err), 0) << err;
    }

    // For example, section "sec1" and ext "txt" give
    // /tmp/rwcap/rw-capture-<process>-7.1.0-3-sec1.txt.
    std::string capture_file(const std::string& section, const std::string& ext) const {
        return std::string(CAPTURE_DIR) + "/rw-capture-" + process + "-" + BUILD + "-" + section + "." + ext;
    }

    // The accesses every capture test records: a run of four equal register
    // writes, a write elsewhere, a read, memory bytes and a fill.
    void capture_sample(const char* section) {
        // DUMP_INIT sets the directory before START_ALL opens the section's files; SUSPEND with
        // label "cfg" pauses recording, so the write to 0x300 reaches the card but not the file,
        // and STOP ends the capture.
        in_thread([&] {
            map_card();
            EXPECT_EQ(rw_ctrl(sdk::lib::PAL_RW_OP_DUMP_INIT, CAPTURE_DIR), PAL_RET_OK);
            EXPECT_EQ(rw_ctrl(sdk::lib::PAL_RW_OP_START_ALL, section), PAL_RET_OK);
            for (uint32_t i = 0; i < 4; i++) pal_reg_wr32(0x100 + 4 * i, 7);
            pal_reg_wr32(0x200, 9);
            EXPECT_EQ(pal_reg_rd32(0x100), 7u);
            const uint8_t abc[3] = {'a', 'b', 'c'};
            pal_mem_wr(MEM_BASE + 0x10, abc, 3);
            sdk::lib::pal_mem_set(MEM_BASE + 0x1000, 0x5a, 300);
            rw_ctrl(sdk::lib::PAL_RW_OP_SUSPEND, "cfg");
            pal_reg_wr32(0x300, 1);
            rw_ctrl(sdk::lib::PAL_RW_OP_RESUME);
            pal_reg_wr32(0x304, 2);
            rw_ctrl(sdk::lib::PAL_RW_OP_STOP);
        });
    }

    std::vector<emu::card_info> cards;
    card_s card;
    std::string process;
};

// The four writes of 7 to consecutive registers become one record with merged 1 and nwords 4, the
// 300-byte fill a single MEM-SET line, and the suspend a line whose data are the bytes of its
// label "cfg"; the paused write to 0x300 has no line.
TEST_F(PalCapture, TextFileMergesEqualRunsAndMarksLabels) {
    capture_sample("sec1");
    EXPECT_EQ(file_lines(capture_file("sec1", "txt")),
              std::vector<std::string>({
                  "REG-WRITE addr 0x100 optype 1 merged 1 nwords 4 data 0x7 ",
                  "REG-WRITE addr 0x200 optype 1 merged 0 nwords 1 data 0x9 ",
                  "REG-READ addr 0x100 optype 0 merged 0 nwords 1 data 0x7 ",
                  "MEM-WRITE addr 0xc0000010 optype 3 merged 0 nwords 3 data 0x61 0x62 0x63 ",
                  "MEM-SET 0xc0001000 optype 4 merged 1 nbytes 300 data 0x5a",
                  "RW_SUSPEND addr 0x0 optype 5 merged 0 nwords 3 data 0x63 0x66 0x67 ",
                  "REG-WRITE addr 0x304 optype 1 merged 0 nwords 1 data 0x2 ",
              }));
    // Capture only watches: every access reached the card, the paused one too.
    EXPECT_EQ(emu_reg(0, 0x10c), 7u);
    EXPECT_EQ(emu_reg(0, 0x300), 1u);
    // Byte 299 is the last one filled; byte 300 must still be zero.
    EXPECT_EQ(bar_read(cards[0], "resource2", 0x1000 + 299, 2), std::vector<uint8_t>({0x5a, 0}));
}

// Each start operation picks a set of access kinds, and the first word of each line names the kind
// recorded.
TEST_F(PalCapture, OperationChoosesWhatIsRecorded) {
    struct op_case {
        uint32_t op;
        std::vector<std::string> kinds;
    } cases[] = {
        {sdk::lib::PAL_RW_OP_START_ALL, {"REG-WRITE", "REG-READ", "MEM-READ", "MEM-WRITE", "MEM-SET"}},
        {sdk::lib::PAL_RW_OP_START_READS, {"REG-READ", "MEM-READ"}},
        {sdk::lib::PAL_RW_OP_START_WRITES, {"REG-WRITE", "MEM-WRITE", "MEM-SET"}},
    };
    for (const auto& c : cases) {
        std::string section = "op" + std::to_string(c.op);
        in_thread([&] {
            map_card();
            rw_ctrl(sdk::lib::PAL_RW_OP_DUMP_INIT, CAPTURE_DIR);
            rw_ctrl(c.op, section.c_str());
            pal_reg_wr32(0x100, 1);
            pal_reg_rd32(0x100);
            uint8_t b = 3;
            pal_mem_rd(MEM_BASE, &b, 1);
            pal_mem_wr(MEM_BASE, &b, 1);
            sdk::lib::pal_mem_set(MEM_BASE, 0, 4);
            rw_ctrl(sdk::lib::PAL_RW_OP_STOP);
        });
        std::vector<std::string> kinds;
        for (const auto& l : file_lines(capture_file(section, "txt"))) kinds.push_back(l.substr(0, l.find(' ')));
        EXPECT_EQ(kinds, c.kinds) << section;
    }
}

// A second start while a capture is running prints a notice on stdout and opens no file for
// "second", so the single write lands only in "first".
TEST_F(PalCapture, StartRefusals) {
    in_thread([&] {
        map_card();
        rw_ctrl(sdk::lib::PAL_RW_OP_DUMP_INIT, CAPTURE_DIR);
        EXPECT_EQ(rw_ctrl(sdk::lib::PAL_RW_OP_START_ALL, "first"), PAL_RET_OK);
        testing::internal::CaptureStdout();
        rw_ctrl(sdk::lib::PAL_RW_OP_START_ALL, "second");
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "Register read-write capture is enabled already, ignoring ...\n");
        pal_reg_wr32(0x100, 1);
        rw_ctrl(sdk::lib::PAL_RW_OP_STOP);
    });
    EXPECT_EQ(file_lines(capture_file("first", "txt")).size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(capture_file("second", "txt")));

    // The refusals are a missing BLD_VERSION, and a build or section string holding path parts,
    // which makes the file open fail; the expected path begins with two slashes because a slash is
    // printed before the directory.
    struct refusal_case {
        const char* build;  // nullptr: unset
        const char* section;
        std::string message;
    } cases[] = {
        {nullptr, "s", "BLD_VERSION is not set, skipping register rw dump\n"},
        {"../../etc", "s",
         "Failed to open /" + std::string(CAPTURE_DIR) + "/rw-capture-" + process + "-../../etc-s.txt\n"},
        {BUILD, "x/../../y", "Failed to open "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        if (c.build) {
            setenv("BLD_VERSION", c.build, 1);
        } else {
            unsetenv("BLD_VERSION");
        }
        in_thread([&] {
            map_card();
            rw_ctrl(sdk::lib::PAL_RW_OP_DUMP_INIT, CAPTURE_DIR);
            testing::internal::CaptureStderr();
            EXPECT_EQ(rw_ctrl(sdk::lib::PAL_RW_OP_START_ALL, c.section), PAL_RET_NOK);
            // rfind with position 0 checks that the message begins the captured stderr.
            EXPECT_EQ(testing::internal::GetCapturedStderr().rfind(c.message, 0), 0u);
            pal_reg_wr32(0x100, 1);
            rw_ctrl(sdk::lib::PAL_RW_OP_STOP);
        });
    }
    // Neither directory-climbing name created a file outside the capture directory.
    EXPECT_FALSE(std::filesystem::exists("/etc-s.txt"));
    EXPECT_FALSE(std::filesystem::exists("/tmp/y.txt"));
}

// Replay reports each captured access in capture order: the merged run of four comes back as four
// writes 4 bytes apart, the 3-byte write as single bytes, and the paused write to 0x300 does not
// appear.
TEST_F(PalCapture, ReplaySeesEveryCapturedAccessInOrder) {
    capture_sample("seq");
    const std::vector<std::string> writes = {
        "w 0x100 0x7", "w 0x104 0x7", "w 0x108 0x7", "w 0x10c 0x7", "w 0x200 0x9",
    };
    const std::vector<std::string> memory = {
        "mw 0xc0000010 0x61", "mw 0xc0000011 0x62", "mw 0xc0000012 0x63", "ms 0xc0001000 0x5a 300", "w 0x304 0x2",
    };
    for (const char* fmt : {"txt", "bin"}) {
        SCOPED_TRACE(fmt);
        std::vector<std::string> expected = writes;
        // Register reads are checks of the text form only.
        if (std::string(fmt) == "txt") expected.push_back("r 0x100");
        expected.insert(expected.end(), memory.begin(), memory.end());
        in_thread([&] {
            map_card();
            // rec collects what the replay does, in order, for the comparison below.
            pal_recorder rec;
            rw_ctrl(sdk::lib::PAL_RW_OP_REPLAY_INIT, CAPTURE_DIR, fmt);
            EXPECT_EQ(rw_ctrl(sdk::lib::PAL_RW_OP_START_ALL, "seq"), PAL_RET_OK);
            EXPECT_EQ(rec.seen, expected);
        });
    }
}

// After the reset the card is blank, so every value found after the start comes from the replay
// alone; 0x300 stays 0 because it was written while the capture was paused.
TEST_F(PalCapture, ReplayConfiguresAFreshCardAndThenHoldsBackTheProgramsWrites) {
    capture_sample("cfg");
    for (const char* fmt : {"txt", "bin"}) {
        SCOPED_TRACE(fmt);
        emu::reset();
        in_thread([&] {
            map_card();
            rw_ctrl(sdk::lib::PAL_RW_OP_REPLAY_INIT, CAPTURE_DIR, fmt);
            EXPECT_EQ(rw_ctrl(sdk::lib::PAL_RW_OP_START_ALL, "cfg"), PAL_RET_OK);
            EXPECT_EQ(emu_reg(0, 0x10c), 7u);
            EXPECT_EQ(emu_reg(0, 0x200), 9u);
            EXPECT_EQ(emu_reg(0, 0x304), 2u);
            EXPECT_EQ(emu_reg(0, 0x300), 0u) << "paused capture recorded nothing";
            EXPECT_EQ(bar_read(cards[0], "resource2", 0x10, 3), std::vector<uint8_t>({'a', 'b', 'c'}));
            EXPECT_EQ(bar_read(cards[0], "resource2", 0x1000 + 299, 2), std::vector<uint8_t>({0x5a, 0}));

            // Replay active: the program's writes, memory reads and fills wait; register reads go on.
            EXPECT_EQ(pal_reg_wr32(0x500, 5), 0);
            EXPECT_EQ(sdk::lib::pal_mem_set(MEM_BASE, 1, 4), PAL_RET_OK);
            uint8_t b = 0xee;
            EXPECT_EQ(pal_mem_rd(MEM_BASE + 0x10, &b, 1), 0);
            EXPECT_EQ(b, 0xee);
            EXPECT_EQ(pal_reg_rd32(0x200), 9u);
            // The held-back write and fill have not reached the card: register 0x500 and memory
            // byte 0 are still 0.
            EXPECT_EQ(emu_reg(0, 0x500), 0u);
            EXPECT_EQ(bar_read(cards[0], "resource2", 0, 1), std::vector<uint8_t>({0}));

            // After STOP the program's writes go straight to the card again.
            rw_ctrl(sdk::lib::PAL_RW_OP_STOP);
            pal_reg_wr32(0x500, 5);
            EXPECT_EQ(emu_reg(0, 0x500), 5u);
        });
    }
}

// Each handwritten file ends with a valid write to 0x404 that must never apply, showing that
// replay stops at the first bad record; first_applied says whether the valid write to 0x400 before
// the bad record took effect.
TEST_F(PalCapture, ReplayStopsAtTheFirstFailure) {
    const std::string next = "REG-WRITE addr 0x404 optype 1 merged 0 nwords 1 data 0x2 \n";
    struct failure_case {
        const char* what;
        std::string text;
        bool first_applied;
    } cases[] = {
        {"memory differs from the capture",
         "REG-WRITE addr 0x400 optype 1 merged 0 nwords 1 data 0x1 \n"
         "MEM-READ addr 0xc0000020 optype 2 merged 0 nwords 1 data 0x99 \n" + next,
         true},
        {"write outside the register window",
         "REG-WRITE addr 0x400 optype 1 merged 0 nwords 1 data 0x1 \n"
         "REG-WRITE addr 0x7ffffffc optype 1 merged 0 nwords 2 data 0x1 0x1 \n" + next,
         true},
        {"value missing", "REG-WRITE addr 0x400 optype 1 merged 0 nwords 2 data 0x1 \n" + next, false},
        {"no elements", "REG-WRITE addr 0x400 optype 1 merged 0 nwords 0 data \n" + next, false},
        {"too many elements", "REG-WRITE addr 0x400 optype 1 merged 1 nwords 300 data 0x1 \n" + next, false},
        {"not a record", "hello world\n" + next, false},
    };
    // These files are written by hand, so the directory is created without running a capture.
    std::filesystem::create_directories(CAPTURE_DIR);
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        emu::reset();
        // A section of its own for each case keeps one case's file from being replayed in another.
        std::string section = "bad" + std::to_string(n++);
        std::ofstream(capture_file(section, "txt")) << c.text;
        in_thread([&] {
            map_card();
            testing::internal::CaptureStderr();
            rw_ctrl(sdk::lib::PAL_RW_OP_REPLAY_INIT, CAPTURE_DIR, "txt");
            EXPECT_EQ(rw_ctrl(sdk::lib::PAL_RW_OP_START_ALL, section.c_str()), PAL_RET_NOK);
            // The failure messages are captured and dropped, keeping them out of the test output.
            testing::internal::GetCapturedStderr();
        });
        EXPECT_EQ(emu_reg(0, 0x400), c.first_applied ? 1u : 0u);
        EXPECT_EQ(emu_reg(0, 0x404), 0u);
    }

    // A binary file cut inside its last record: the records before it apply.
    capture_sample("cut");
    std::string cut = capture_file("cut", "bin");
    // Cutting 2 bytes leaves the last record, the write to 0x304, incomplete: the earlier write to
    // 0x200 still applies, 0x304 does not, and the start reports failure.
    std::filesystem::resize_file(cut, std::filesystem::file_size(cut) - 2);
    emu::reset();
    in_thread([&] {
        map_card();
        rw_ctrl(sdk::lib::PAL_RW_OP_REPLAY_INIT, CAPTURE_DIR, "bin");
        EXPECT_EQ(rw_ctrl(sdk::lib::PAL_RW_OP_START_ALL, "cut"), PAL_RET_NOK);
    });
    EXPECT_EQ(emu_reg(0, 0x200), 9u);
    EXPECT_EQ(emu_reg(0, 0x304), 0u);

    // Replaying a section that has no file fails at the start.
    in_thread([&] {
        map_card();
        rw_ctrl(sdk::lib::PAL_RW_OP_REPLAY_INIT, CAPTURE_DIR, "txt");
        EXPECT_EQ(rw_ctrl(sdk::lib::PAL_RW_OP_START_ALL, "absent"), PAL_RET_NOK);
    });
}

}  // namespace
