// Shared by the RDMA queue-state tests: records built byte by byte in card
// order (independently of the shared field tables' bit rule), and a fixture
// that maps emulated card 0 for the test's thread.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/runtime/card_sdk.h"
#include "cardmsg/jvx_rdma_qstate_msg.h"
#include "commands/rdma/rdma_qstate.h"
#include "tests/pal/pal_test_util.h"
#include "tests/support/emu_ctl.h"

namespace rdmatest {

// A field put into a record as the card stores it: block k at bytes 64k to
// 64k + 63, block bit 0 the most significant bit of the block's first byte,
// the value's most significant bit first.
inline void card_bits_set(std::vector<uint8_t>& rec, uint32_t block, uint32_t bit, uint32_t width, uint64_t v) {
    for (uint32_t j = 0; j < width; j++) {
        const uint32_t b = bit + j;
        const uint8_t mask = static_cast<uint8_t>(0x80u >> (b % 8));
        uint8_t& byte = rec.at(64 * block + b / 8);
        if ((v >> (width - 1 - j)) & 1) {
            byte |= mask;
        } else {
            byte &= static_cast<uint8_t>(~mask);
        }
    }
}

// The reversed copy the host decodes.
inline std::vector<uint8_t> reversed(std::vector<uint8_t> rec) {
    rdma_reverse(rec.data(), rec.size());
    return rec;
}

inline uint64_t ones(uint32_t width) { return width >= 64 ? ~0ull : (1ull << width) - 1; }

// Emulated card 0, mapped for direct access in the test's thread (after the
// emulator's reset, whose fresh BAR files an older mapping does not see).
class RdmaCard : public ::testing::Test {
  protected:
    void SetUp() override {
        emu::reset();
        cards = emu::cards();
        ASSERT_FALSE(cards.empty());
        card = paltest::card_record(cards[0]);
        std::string err;
        ASSERT_EQ(card_sdk_init(card, err), 0) << err;
    }

    // Encodes fields of a record of card 0 by their dotted names.
    static void fields(uint16_t lif, const std::string& type, uint32_t qid, const std::string& assignments) {
        emu::ctl({"set", "0", "rdma_qstate_field",
                  std::to_string(lif) + ":" + type + ":" + std::to_string(qid) + ":" + assignments});
    }
    static void place(uint16_t lif) { emu::ctl({"set", "0", "rdma_qstate_lif", std::to_string(lif)}); }

    std::vector<emu::card_info> cards;
    card_s card;
};

// LIF 5 of card 0 with a fresh (zeroed) region, and its queue locations.
class RdmaLif : public RdmaCard {
  protected:
    void SetUp() override {
        RdmaCard::SetUp();
        place(5);
        ASSERT_EQ(rdma_get_lif_qstate(5, info), RDMA_QSTATE_OK);
    }

    // How many reads of card memory started at pair q's send record while f
    // ran in this thread (the PAL's capture of the thread's reads).
    template <class F>
    size_t send_record_reads(uint32_t q, F&& f) {
        const std::string dir = "/tmp/rdma-record-reads";
        std::filesystem::remove_all(dir);
        setenv("BLD_VERSION", "1", 1);
        paltest::rw_ctrl(sdk::lib::PAL_RW_OP_DUMP_INIT, dir.c_str());
        EXPECT_EQ(paltest::rw_ctrl(sdk::lib::PAL_RW_OP_START_READS, "reads"), sdk::lib::PAL_RET_OK);
        f();
        paltest::rw_ctrl(sdk::lib::PAL_RW_OP_STOP);
        char head[64];
        snprintf(head, sizeof(head), "MEM-READ addr 0x%lx ",
                 static_cast<unsigned long>(rdma_record_addr(info[RDMA_QTYPE_SEND], q)));
        size_t n = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir)) {
            if (e.path().extension() != ".txt") continue;
            std::ifstream in(e.path());
            for (std::string line; std::getline(in, line);) n += line.rfind(head, 0) == 0;
        }
        return n;
    }

    queue_info_s info[RDMA_QTYPES] = {};
};

}  // namespace rdmatest
