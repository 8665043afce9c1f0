// The table walk's paging rule, the entry decoders of the views, and one
// golden reply per table message.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cardmsg/jvx_pipeline_msg.h"
#include "commands/pipeline/pipeline_table.h"
#include "commands/pipeline/show_internal_table_checksum.h"
#include "commands/pipeline/show_internal_table_decode_roce_opcode.h"
#include "tests/pipeline/pipeline_test_util.h"

namespace {

// The walk after each page: where the next starts, or why it stops.
TEST(PipelineWalk, PagingRule) {
    // One step of the walk: the paging mode and its bound, the position before the step, the next
    // value the card's reply gave, and the step that must follow.
    struct case_s {
        const char* what;
        pipeline_paging_e paging;
        uint32_t bound;
        pipeline_page_pos_s pos;
        uint32_t next;
        pipeline_page_step_e step;
        uint32_t start, pass;  // the next page's, on PIPELINE_PAGE_NEXT
    };
    // In each mode a next value that does not pass the start stalls the walk, such as 32 from
    // start 32, 5 from 32, or 3 from 10 in the second pass. The end-marker mode ends on 0xFFFFFFFF
    // even after 65535 pages, but 65536 after 65535 stalls. Above-bound ends when next is 262144
    // (0x3FFFF + 1) and goes on when next equals the bound. Two-pass with bound 15 turns 16 in
    // pass 0 into a restart at start 0, pass 1, and ends on 16 in pass 1.
    const std::vector<case_s> cases = {
        {"end marker ends", PIPELINE_PAGING_END_MARKER, 0, {32, 0, 1}, 0xFFFFFFFF, PIPELINE_PAGE_END, 0, 0},
        {"end marker, on", PIPELINE_PAGING_END_MARKER, 0, {0, 0, 0}, 32, PIPELINE_PAGE_NEXT, 32, 0},
        {"next stays put", PIPELINE_PAGING_END_MARKER, 0, {32, 0, 1}, 32, PIPELINE_PAGE_STALLED, 0, 0},
        {"next goes back", PIPELINE_PAGING_END_MARKER, 0, {32, 0, 1}, 5, PIPELINE_PAGE_STALLED, 0, 0},
        {"the last page allowed", PIPELINE_PAGING_END_MARKER, 0, {65534, 0, 65534}, 65535, PIPELINE_PAGE_NEXT, 65535, 0},
        {"one page too many", PIPELINE_PAGING_END_MARKER, 0, {65535, 0, 65535}, 65536, PIPELINE_PAGE_STALLED, 0, 0},
        {"end marker after the most pages", PIPELINE_PAGING_END_MARKER, 0, {65535, 0, 65535}, 0xFFFFFFFF,
         PIPELINE_PAGE_END, 0, 0},
        {"above the bound ends", PIPELINE_PAGING_ABOVE_BOUND, 0x3FFFF, {192, 0, 3}, 262144, PIPELINE_PAGE_END, 0, 0},
        {"at the bound goes on", PIPELINE_PAGING_ABOVE_BOUND, 0x3FFFF, {192, 0, 3}, 0x3FFFF, PIPELINE_PAGE_NEXT,
         0x3FFFF, 0},
        {"bounded, stays put", PIPELINE_PAGING_ABOVE_BOUND, 0x3FFFF, {64, 0, 1}, 64, PIPELINE_PAGE_STALLED, 0, 0},
        {"first pass ends", PIPELINE_PAGING_TWO_PASS, 15, {10, 0, 2}, 16, PIPELINE_PAGE_NEXT, 0, 1},
        {"second pass ends", PIPELINE_PAGING_TWO_PASS, 15, {10, 1, 4}, 16, PIPELINE_PAGE_END, 0, 0},
        {"second pass, on", PIPELINE_PAGING_TWO_PASS, 15, {0, 1, 3}, 10, PIPELINE_PAGE_NEXT, 10, 1},
        {"second pass stalls", PIPELINE_PAGING_TWO_PASS, 15, {10, 1, 4}, 3, PIPELINE_PAGE_STALLED, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The step rewrites the position through the pointer, so each case works on its own copy.
        pipeline_page_pos_s pos = c.pos;
        EXPECT_EQ(pipeline_page_step(c.paging, c.bound, c.next, &pos), c.step);
        // Start and pass only matter when the walk goes on, so they are not checked after an end
        // or a stall.
        if (c.step != PIPELINE_PAGE_NEXT) continue;
        EXPECT_EQ(pos.start, c.start);
        EXPECT_EQ(pos.pass, c.pass);
    }
}

TEST(PipelineDecode, FlagsAndServices) {
    struct case_s {
        uint8_t qtype;
        uint16_t flags;
        const char* text;
    };
    // The text depends on the queue type. Bits 0x0003 read ED-F on type 4 but F-ED on type 3, and
    // 0x8800 reads IR-UD on type 4 but SE-FB on type 3. Bit 14 (0x4000) shows nothing on type 4,
    // which is why the full type 4 case is 0xBFFF. Type 5, or no shown bit, gives a lone "-".
    const std::vector<case_s> cases = {
        {4, 0x0003, "ED-F"},
        {3, 0x0003, "F-ED"},
        {3, 0x8800, "SE-FB"},
        {4, 0x8800, "IR-UD"},
        {4, 0x4000, "-"},
        {3, 0x7400, "-"},  // bits 10, 12, 13, 14: nothing shown on the requester side
        {5, 0xFFFF, "-"},
        {4, 0x0000, "-"},
        {4, 0xBFFF, "ED-F-M-L-O-S-RR-W-AF-AC-IM-IR-C-SE-UD"},
        {3, 0xFFFF, "F-M-L-O-RR-AK-C-AE-AA-SE-FB-ED"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decode_roce_opcode_flags_text(c.qtype, c.flags), c.text) << int(c.qtype) << " " << c.flags;
    }
    // Names follow the index value: 0x3F is still UC but 0x40 is RD, and both 0xC1 and 0xFF read
    // Unknown.
    const std::vector<std::pair<uint32_t, const char*>> services = {
        {0x00, "RC"}, {0x3F, "UC"}, {0x40, "RD"}, {0x64, "UD"}, {0x81, "CNP"}, {0xA0, "XRC"}, {0xC1, "Unknown"},
        {0xFF, "Unknown"}, {0x2000, "RC"},  // one byte of the shifted index
    };
    for (const auto& [index, name] : services) EXPECT_STREQ(decode_roce_opcode_service(index), name) << index;
}

// The key text depends on the qualifier too. Key 0x10 reads L1UDP with qualifier 1 and none with
// 0, and key 0x18 with qualifier 1 gives L2IPv4 alone. Several names are joined with '+'.
TEST(PipelineChecksum, KeyAndActionTexts) {
    struct case_s {
        uint8_t key, qual;
        const char* text;
    };
    const std::vector<case_s> cases = {
        {0x41, 0, "L1IPv4+L4UDP"},
        {0x0D, 0, "L2IPv4+L2IPv6+L4UDP"},
        {0x10, 1, "L1UDP"},
        {0x10, 0, "none"},
        {0x10, 0xFE, "none"},  // only bit 0 of the qualifier counts
        {0x18, 1, "L2IPv4"},
        {0x14, 1, "L2IPv6"},
        {0x80, 0, "ICMP"},
        {0x00, 1, "none"},
        {0xFF, 1, "L1IPv4+L1IPv6+L2IPv4+L2IPv6+L4UDP+L4TCP+ICMP"},
        {0x73, 1, "L1IPv4+L1IPv6+L1UDP+L4UDP+L4TCP"},
    };
    for (const auto& c : cases) EXPECT_EQ(checksum_key_text(c.key, c.qual), c.text) << int(c.key) << " " << int(c.qual);
    // Codes 0 to 21 have names, with 21 being "None"; 22 and above, up to 255, read "Unknown".
    EXPECT_STREQ(checksum_action_text(0), "L1IPv4");
    EXPECT_STREQ(checksum_action_text(13), "V4O+IPv6+ICMP");
    EXPECT_STREQ(checksum_action_text(20), "V6O+IPv6+ICMP");
    EXPECT_STREQ(checksum_action_text(21), "None");
    EXPECT_STREQ(checksum_action_text(22), "Unknown");
    EXPECT_STREQ(checksum_action_text(30), "Unknown");
    EXPECT_STREQ(checksum_action_text(255), "Unknown");
}

using pipelinetest::record;
using pipelinetest::reply_head;

// Golden replies: laid out byte by byte at the offsets of the message's
// table, read back through the record.
TEST(PipelineGolden, TableReplies) {
    {
        // The reply is 364 bytes: a 12-byte head with status 11, next 32 and count 2, then 32
        // entries of 11 bytes (12 + 32 × 11 = 364).
        auto b = reply_head(364, 11, 32, 2);
        // Second entry (offset 12 + 11): index 0xC1, queue type 3, header 28, flags 0x8801, overwrite 2, out queue 7.
        const uint8_t e[] = {0xC1, 0, 0, 0, 0x55, 3, 28, 0x01, 0x88, 2, 7};
        // The record reads the index as four bytes low byte first, and the flags the same way, so
        // 0x01, 0x88 becomes 0x8801.
        memcpy(b.data() + 23, e, sizeof(e));
        b[363] = 0xEE;  // the last byte of entry 31: its out queue
        const auto r = record<decode_roce_opcode_rsp_s>(b);
        // Unary + makes each field a plain value, so gtest compares and prints numbers; a uint8_t
        // would otherwise print as a character.
        EXPECT_EQ(+r.head.status, 11u);
        EXPECT_EQ(+r.head.next, 32u);
        EXPECT_EQ(+r.head.count, 2u);
        const decode_roce_opcode_entry_s x = r.entries[1];
        EXPECT_EQ(+x.index, 0xC1u);
        EXPECT_EQ(+x.rsvd, 0x55);
        EXPECT_EQ(+x.qtype, 3);
        EXPECT_EQ(+x.hdr_len, 28);
        EXPECT_EQ(+x.flags, 0x8801);
        EXPECT_EQ(+x.ow_en, 2);
        EXPECT_EQ(+x.out_queue, 7);
        EXPECT_EQ(+r.entries[31].out_queue, 0xEE);
    }
    {
        // Entries are 7 bytes here: 236 = 12 + 32 × 7. Entry 1 starts at 12 + 7, and byte 235 is
        // entry 31's action.
        auto b = reply_head(236, 0, 0xFFFFFFFF, 1);
        // The bytes 0x2A, 0x01, 0, 0 read back as index 0x12A; then come key 0x18, qualifier 1 and
        // action 21.
        const uint8_t e[] = {0x2A, 0x01, 0, 0, 0x18, 0x01, 21};
        memcpy(b.data() + 12 + 7, e, sizeof(e));
        b[235] = 30;
        const auto r = record<checksum_rsp_s>(b);
        EXPECT_EQ(+r.head.next, 0xFFFFFFFFu);
        const checksum_entry_s x = r.entries[1];
        EXPECT_EQ(+x.index, 0x12Au);
        EXPECT_EQ(+x.key, 0x18);
        EXPECT_EQ(+x.key_qual, 1);
        EXPECT_EQ(+x.action, 21);
        EXPECT_EQ(+r.entries[31].action, 30);
    }
    {
        // 460 = 12 + 64 × 7 gives 64 entries of 7 bytes. Entry 63 starts at 12 + 441 = 453 and
        // ends on the buffer's last byte. Next is 262144, which is 0x40000.
        auto b = reply_head(460, 0, 262144, 64);
        const uint8_t e[] = {0x05, 0x01, 0, 0, 127, 1, 63};
        memcpy(b.data() + 12 + 7 * 63, e, sizeof(e));
        const auto r = record<rss_indir_rsp_s>(b);
        EXPECT_EQ(+r.head.next, 262144u);
        EXPECT_EQ(+r.head.count, 64u);
        const rss_indir_entry_s x = r.entries[63];
        EXPECT_EQ(+x.lif_id, 0x105u);
        EXPECT_EQ(+x.indir_idx, 127);
        EXPECT_EQ(+x.enable, 1);
        EXPECT_EQ(+x.qid, 63);
    }
}

}  // namespace
