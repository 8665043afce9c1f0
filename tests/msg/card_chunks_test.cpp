// The chunked-transfer helper's rules, over a scripted card: each reply says
// how many bytes it claims, how many arrived and whether more follow.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/card_chunks.h"

namespace {

// One scripted reply of the card, handed out by the step callback in order.
struct reply_s {
    uint64_t len;   // bytes claimed
    uint64_t room;  // bytes that arrived
    bool more = true;
    bool ok = true;  // false: the exchange failed
};

// One rules case: the script, and the fault, bytes delivered and steps expected.
struct chunks_case_s {
    const char* name;
    card_chunks_rules_s rules;
    std::vector<reply_s> replies;
    card_chunks_fault_e fault;
    uint64_t done;    // bytes handed to the sink
    uint64_t asked;   // steps taken
};

// Byte i of the transfer is (i * 7 + 3) & 0xff: the sink must see each byte
// at its own offset, once.
uint8_t pattern(uint64_t i) { return static_cast<uint8_t>(i * 7 + 3); }

TEST(CardChunks, Rules) {
    // Stands for a total the caller does not know in advance.
    constexpr uint64_t U = CARD_CHUNKS_UNKNOWN;
    // Worked case: with total 10 and cut_long, the second claim of 8 finds 2 bytes left, is cut to
    // 2 and ends the transfer at 10 even though more is set. Retries count empty replies in a row:
    // two empties, data, then two more still pass, but a third empty in a row fails. For total_max
    // 8, 4 + 5 = 9 fails with TOO_LARGE, and the 5 bytes never reach the sink.
    const chunks_case_s cases[] = {
        {"known total in whole chunks", {.total = 12}, {{4, 4}, {4, 4}, {4, 4}}, CARD_CHUNKS_OK, 12, 3},
        {"a known total of 0 asks nothing", {.total = 0}, {}, CARD_CHUNKS_OK, 0, 0},
        {"unknown total ends on the last chunk", {.total = U}, {{5, 5}, {3, 3, false}}, CARD_CHUNKS_OK, 8, 2},
        {"an empty last chunk ends it", {}, {{5, 5}, {0, 0, false}}, CARD_CHUNKS_OK, 5, 2},
        {"claim beyond what arrived fails", {}, {{4, 4}, {9, 6}}, CARD_CHUNKS_LONG, 4, 2},
        {"claim beyond what arrived is cut", {.cut_long = true}, {{9, 6, false}}, CARD_CHUNKS_OK, 6, 1},
        {"claim beyond the chunk limit fails", {.chunk_max = 8}, {{9, 9}}, CARD_CHUNKS_LONG, 0, 1},
        {"claim beyond the chunk limit is cut", {.chunk_max = 8, .cut_long = true}, {{9, 9, false}},
         CARD_CHUNKS_OK, 8, 1},
        {"claim beyond a known total fails", {.total = 10}, {{8, 8}, {8, 8}}, CARD_CHUNKS_LONG, 8, 2},
        {"claim beyond a known total is cut and ends it", {.total = 10, .cut_long = true}, {{8, 8}, {8, 8}},
         CARD_CHUNKS_OK, 10, 2},
        {"an empty chunk while more is due fails", {}, {{4, 4}, {0, 0}}, CARD_CHUNKS_EMPTY, 4, 2},
        {"an empty chunk of a known total fails", {.total = 8}, {{0, 0, false}}, CARD_CHUNKS_EMPTY, 0, 1},
        {"empty chunks within the retries are asked again", {.empty_retries = 2},
         {{0, 0}, {0, 0}, {4, 4}, {0, 0}, {0, 0}, {2, 2, false}}, CARD_CHUNKS_OK, 6, 6},
        {"one empty chunk past the retries fails", {.empty_retries = 2}, {{0, 0}, {0, 0}, {0, 0}},
         CARD_CHUNKS_EMPTY, 0, 3},
        {"growth up to total_max passes", {.total_max = 8}, {{4, 4}, {4, 4, false}}, CARD_CHUNKS_OK, 8, 2},
        {"growth past total_max fails", {.total_max = 8}, {{4, 4}, {5, 5}}, CARD_CHUNKS_TOO_LARGE, 4, 2},
        {"a failed exchange stops it", {}, {{4, 4}, {4, 4, true, false}}, CARD_CHUNKS_STEP, 4, 2},
    };
    for (const chunks_case_s& c : cases) {
        SCOPED_TRACE(c.name);
        // 64 patterned bytes cover every offset any script reaches.
        std::vector<uint8_t> card(64);
        for (uint64_t i = 0; i < card.size(); i++) card[i] = pattern(i);
        size_t next = 0;
        // Points each chunk at the card bytes at the asked offset, so wrong offsets show up as
        // wrong pattern bytes.
        auto step = [&](uint64_t offset, card_chunk_s* chunk) {
            // A script that runs out would be a loop the rules failed to end.
            if (next >= c.replies.size()) {
                ADD_FAILURE() << "asked past the script at offset " << offset;
                return false;
            }
            const reply_s& r = c.replies[next++];
            chunk->data = card.data() + offset;
            chunk->len = r.len;
            chunk->room = r.room;
            chunk->more = r.more;
            return r.ok;
        };
        std::vector<uint8_t> got;
        // Each offset must equal the bytes received so far, so chunks arrive in order with no gap
        // or repeat.
        auto sink = [&](const uint8_t* data, uint64_t len, uint64_t offset) {
            EXPECT_EQ(offset, got.size());
            got.insert(got.end(), data, data + len);
        };
        const card_chunks_result_s r = card_chunks_get(c.rules, step, sink);
        EXPECT_EQ(r.fault, c.fault);
        EXPECT_EQ(r.done, c.done);
        // Every scripted reply is used and no step is taken past them.
        EXPECT_EQ(next, c.asked);
        ASSERT_EQ(got.size(), c.done);
        for (uint64_t i = 0; i < got.size(); i++) ASSERT_EQ(got[i], pattern(i)) << "byte " << i;
    }
}

}  // namespace
