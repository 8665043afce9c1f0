// The tables read in two passes or row by row: the filter walk's end, the
// golden replies of their messages, and how the views decode entries.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cardmsg/jvx_pipeline_msg.h"
#include "commands/pipeline/pipeline_table.h"
#include "commands/pipeline/show_internal_table_lif_properties_h2s.h"
#include "commands/pipeline/show_internal_table_nacl.h"
#include "commands/pipeline/show_internal_table_rss_params.h"
#include "tests/pipeline/pipeline_test_util.h"

namespace {

// The filter walk ends on next index 1024 exactly; one above it, or one that
// does not move on, stalls it rather than asking without end.
TEST(PassTableWalk, FilterWalkEnd) {
    struct case_s {
        const char* what;
        pipeline_page_pos_s pos;
        uint32_t next;
        pipeline_page_step_e step;
    };
    const std::vector<case_s> cases = {
        {"on", {0, 0, 0}, 16, PIPELINE_PAGE_NEXT},
        {"the last page", {1008, 0, 63}, 1024, PIPELINE_PAGE_END},
        {"ends at once", {0, 0, 0}, 1024, PIPELINE_PAGE_END},
        {"one before the end", {1008, 0, 63}, 1023, PIPELINE_PAGE_NEXT},
        {"past the end", {1008, 0, 63}, 1025, PIPELINE_PAGE_STALLED},
        {"the end marker of other tables", {0, 0, 0}, 0xFFFFFFFF, PIPELINE_PAGE_STALLED},
        {"stays put", {16, 0, 1}, 16, PIPELINE_PAGE_STALLED},
        {"goes back", {32, 0, 2}, 16, PIPELINE_PAGE_STALLED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pipeline_page_pos_s pos = c.pos;
        EXPECT_EQ(pipeline_page_step(PIPELINE_PAGING_END_AT, MAC_VLAN_FILTER_TABLE_SIZE, c.next, &pos), c.step);
        if (c.step == PIPELINE_PAGE_NEXT) {
            EXPECT_EQ(pos.start, c.next);
        }
    }
}

using pipelinetest::record;
using pipelinetest::reply_head;

// Golden replies, laid out byte by byte at the offsets of each message's
// table, read back through the records.
TEST(PassTableGolden, Replies) {
    {
        auto b = reply_head(484, 0, 1024, 10);
        // Entry 9 (offset 12 + 9 * 47): index 0x203, ingress, hash type 0x3F, app type 4, key 0a 0b ...
        uint8_t* e = b.data() + 12 + 9 * 47;
        const uint8_t head[] = {0x03, 0x02, 0, 0, 1, 0x3F, 4};
        memcpy(e, head, sizeof(head));
        for (int k = 0; k < 40; k++) e[7 + k] = static_cast<uint8_t>(10 + k);
        b[482] = 0xEE;  // reserved tail
        const auto r = record<rss_params_rsp_s>(b);
        EXPECT_EQ(+r.head.next, 1024u);
        const rss_params_entry_s x = r.entries[9];
        EXPECT_EQ(+x.index, 0x203u);
        EXPECT_EQ(+x.dir, 1);
        EXPECT_EQ(+x.hash_type, 0x3F);
        EXPECT_EQ(+x.app_type, 4);
        EXPECT_EQ(rss_params_key_text(x), "0a0b0c0d0e0f101112131415161718191a1b1c1d1e1f202122232425262728292a2b2c2d2e"
                                          "2f3031");
        EXPECT_EQ(rss_params_key_text(x).size(), 80u);
    }
    {
        auto b = reply_head(92, 11, 16, 10);
        const uint8_t e[] = {0x0F, 0, 0, 0, 2, 1, 0, 1};
        memcpy(b.data() + 12 + 9 * 8, e, sizeof(e));
        const auto r = record<lif_properties_s2h_rsp_s>(b);
        EXPECT_EQ(+r.head.status, 11u);
        const lif_properties_s2h_entry_s x = r.entries[9];
        EXPECT_EQ(+x.index, 15u);
        EXPECT_EQ(+x.dir, 2);
        EXPECT_EQ(+x.valid, 1);
        EXPECT_EQ(+x.strip_vlan, 0);
        EXPECT_EQ(+x.vlan_tunnel, 1);
    }
    {
        auto b = reply_head(264, 0, 32, 2);
        // Entry 1: index 7, action 2, ingress; LIF id 0x1234, next hop type 5 id 0x0102, LIF 0x0304,
        // queue type 4, queue id 0x0A0B0C0D; the bytes it leaves unused set, to be ignored.
        const uint8_t in[] = {7, 0, 0, 0, 2, 0, 0, 0, 1, 0x34, 0x12, 0xAA, 0xAA, 5, 0xAA, 0x02, 0x01,
                              0x04, 0x03, 4, 0xAA, 0x0D, 0x0C, 0x0B, 0x0A};
        // Entry 0: index 3, action 1, egress; TM port 9, next hop type 3 id 0x0506.
        const uint8_t eg[] = {3, 0, 0, 0, 1, 0, 0, 0, 0, 9, 0xAA, 3, 0xAA, 0x06, 0x05, 0xAA, 0xAA, 0xAA,
                              0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
        memcpy(b.data() + 12, eg, sizeof(eg));
        memcpy(b.data() + 12 + 25, in, sizeof(in));
        const auto r = record<nacl_rsp_s>(b);
        const nacl_entry_s i = nacl_entry_unpack(r.entries[1]);
        EXPECT_EQ(i.index, 7u);
        EXPECT_EQ(i.action, 2u);
        EXPECT_EQ(i.dir, 1);
        EXPECT_EQ(i.lif_id, 0x1234);
        EXPECT_EQ(i.tm_port, 0);
        EXPECT_EQ(i.nh_type, 5);
        EXPECT_EQ(i.nh_id, 0x0102);
        EXPECT_EQ(i.lif, 0x0304);
        EXPECT_EQ(i.qtype, 4);
        EXPECT_EQ(i.qid, 0x0A0B0C0Du);
        const nacl_entry_s e = nacl_entry_unpack(r.entries[0]);
        EXPECT_EQ(e.index, 3u);
        EXPECT_EQ(e.action, 1u);
        EXPECT_EQ(e.dir, 0);
        EXPECT_EQ(e.tm_port, 9);
        EXPECT_EQ(e.nh_type, 3);
        EXPECT_EQ(e.nh_id, 0x0506);
        EXPECT_EQ(e.lif_id, 0);
        EXPECT_EQ(e.lif, 0);
        EXPECT_EQ(e.qtype, 0);
        EXPECT_EQ(e.qid, 0u);
    }
    {
        std::vector<uint8_t> b(24, 0);
        b[0] = 11;
        const uint8_t e[] = {5, 0, 0, 0, 2, 0xFF, 0x0F, 1, 1, 6, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 1};
        memcpy(b.data() + 4, e, sizeof(e));
        const auto r = record<lif_properties_h2s_rsp_s>(b);
        EXPECT_EQ(+r.status, 11u);
        EXPECT_EQ(+r.entry.index, 5u);
        EXPECT_EQ(+r.entry.uplink, 2);
        EXPECT_EQ(+r.entry.vlan, 4095);
        EXPECT_EQ(+r.entry.is_dot1ad, 1);
        EXPECT_EQ(+r.entry.valid, 1);
        EXPECT_EQ(+r.entry.pcp, 6);
        EXPECT_EQ(pipeline_mac_text(r.entry.mac), "11:22:33:44:55:66");
        EXPECT_EQ(+r.entry.spoof_chk_en, 1);
    }
    {
        auto b = reply_head(460, 0, 1024, 16);
        const uint8_t e[] = {0xFF, 0x03, 0, 0, 3, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0x64, 0x00, 0xFF,
                             1, 2, 3, 4, 5, 6, 0xFF, 0x0F, 0xAA, 0x07, 0x01, 0xAA, 0x09, 0x02};
        memcpy(b.data() + 12 + 15 * 28, e, sizeof(e));
        const auto r = record<mac_vlan_filter_rsp_s>(b);
        const mac_vlan_filter_entry_s x = r.entries[15];
        EXPECT_EQ(+x.index, 1023u);
        EXPECT_EQ(+x.port, 3);
        EXPECT_EQ(pipeline_mac_text(x.mac), "11:22:33:44:55:66");
        EXPECT_EQ(+x.vlan, 100);
        EXPECT_EQ(+x.port_mask, 0xFF);
        EXPECT_EQ(pipeline_mac_text(x.mac_mask), "06:05:04:03:02:01");
        EXPECT_EQ(+x.vlan_mask, 0x0FFF);
        EXPECT_EQ(+x.mcast_lif, 0x0107);
        EXPECT_EQ(+x.lif, 0x0209);
    }
}

// The coded NACL fields: unknown codes are texts too, not failures.
TEST(PassTableNacl, CodeTexts) {
    const std::vector<std::pair<uint32_t, const char*>> actions = {{0, "-"}, {1, "D"}, {2, "R"}, {3, "-"},
                                                                   {0xFFFFFFFF, "-"}};
    for (const auto& [v, t] : actions) EXPECT_STREQ(nacl_action_text(v), t) << v;
    const std::vector<std::pair<uint8_t, const char*>> nh = {{0, "-"},    {1, "LIF"},     {2, "Tunnel"}, {3, "Uplink"},
                                                             {4, "ECMP"}, {5, "Nexthop"}, {6, "Mcast"},  {7, "-"},
                                                             {255, "-"}};
    for (const auto& [v, t] : nh) EXPECT_STREQ(nacl_nh_type_text(v), t) << int(v);
    const std::vector<std::pair<uint8_t, const char*>> q = {{0, "RXQ"}, {1, "TXQ"}, {2, "ADMINQ"}, {3, "SQ"},
                                                            {4, "RQ"},  {5, "CQ"},  {6, "EQ"},     {7, "SVC"},
                                                            {8, "None"}, {255, "None"}};
    for (const auto& [v, t] : q) EXPECT_STREQ(nacl_qtype_text(v), t) << int(v);
}

}  // namespace
