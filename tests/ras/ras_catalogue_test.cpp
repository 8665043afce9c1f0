// The RAS catalogue client (commands/card/ras_catalogue.h) against the
// emulator: the walk's end markers and counts, the reply checks, names at
// the edge of their fields, the type maps and the lookup.
#include <cstring>
#include <optional>

#include "commands/card/ras_catalogue.h"
#include "tests/ras/ras_test_util.h"

namespace {

using rastest::RasCmd;
using Catalogue = RasCmd;

// The records as the card lays them out, byte by byte from their tables: a
// field the host and the emulator both misplace would pass every other test.
TEST(RasRecords, RepliesReadFromTheirBytes) {
    uint8_t block[56] = {};
    block[0] = 11;                                   // status
    const uint8_t handle[8] = {0x44, 0x33, 0x22, 0x11, 0x02, 0, 0, 0};
    memcpy(block + 8, handle, 8);
    memcpy(block + 16, "blk", 3);
    block[48] = 7;                                   // type
    block[52] = 5;                                   // announced sub-blocks
    ras_get_next_block_rsp_s b;
    memcpy(&b, block, sizeof(b));
    EXPECT_EQ(b.status, 11u);
    EXPECT_EQ(b.handle, 0x211223344ull);
    EXPECT_EQ(ras_name(b.name), "blk");
    EXPECT_EQ(b.type, 7u);
    EXPECT_EQ(b.num_sub_blocks, 5u);

    uint8_t props[864] = {};
    props[8] = 0x1f;                        // handle
    memcpy(props + 16, "sub", 3);           // name
    props[48] = 2;                          // target type
    props[52] = 0x0a;                       // methods 1 and 3
    props[56 + 24 * 1 + 8] = 0xff;          // method 1: max
    props[56 + 24 * 1 + 16] = 0x40;         // method 1: align
    props[248 + 4 * 3] = 2;                 // method 3 takes an error type
    props[280] = 1;                         // one error type
    props[284] = 9;                         // its id
    memcpy(props + 288, "ecc", 3);          // its name
    ras_get_sub_block_props_rsp_s p;
    memcpy(&p, props, sizeof(p));
    EXPECT_EQ(p.desc.handle, 0x1fu);
    EXPECT_EQ(ras_name(p.desc.name), "sub");
    EXPECT_EQ(p.desc.target_type, 2u);
    EXPECT_EQ(p.desc.inject_methods, 0x0au);
    EXPECT_EQ(p.desc.method_params[1].max, 0xffu);
    EXPECT_EQ(p.desc.method_params[1].align, 0x40u);
    EXPECT_EQ(p.desc.method_arg_kind[3], 2u);
    EXPECT_EQ(p.desc.num_error_types, 1u);
    EXPECT_EQ(p.desc.error_types[0].id, 9u);
    EXPECT_EQ(ras_name(p.desc.error_types[0].name), "ecc");

    uint8_t report[520] = {};
    report[8] = 0x1f;                        // handle
    report[16 + 40 * 3 + 8] = 4;             // error type 3: count
    report[16 + 40 * 3 + 32] = 0xab;         // error type 3: syndrome
    report[496] = 9;                         // total errors
    report[512] = 2;                         // total uncorrected
    ras_get_error_report_rsp_s r;
    memcpy(&r, report, sizeof(r));
    EXPECT_EQ(r.report.handle, 0x1fu);
    EXPECT_EQ(r.report.error_counts[3].count, 4u);
    EXPECT_EQ(r.report.error_counts[3].syndrome, 0xabu);
    EXPECT_EQ(r.report.total_errors, 9u);
    EXPECT_EQ(r.report.total_uncorrected, 2u);

    uint8_t map[296] = {};
    map[4] = 2;                    // count
    map[8] = 3;                    // first id
    memcpy(map + 12, "a", 1);
    map[44] = 4;                   // second id
    memcpy(map + 48, "b", 1);
    ras_get_type_map_rsp_s m;
    memcpy(&m, map, sizeof(m));
    EXPECT_EQ(m.count, 2u);
    EXPECT_EQ(m.entries[1].id, 4u);
    EXPECT_EQ(ras_name(m.entries[1].name), "b");

    ras_ipc_inject_req_s in{0x1f, 3, 0, 0x1040, 0};
    uint8_t bytes[32];
    memcpy(bytes, &in, sizeof(bytes));
    EXPECT_EQ(bytes[0], 0x1f);
    EXPECT_EQ(bytes[8], 3);
    EXPECT_EQ(bytes[16], 0x40);
    EXPECT_EQ(bytes[17], 0x10);
}

TEST_F(Catalogue, WalkKeepsTheCardsOrderAndWhatItReceived) {
    // B0 announces five sub-blocks but ends after two; B1 announces none;
    // the third block's handle ends in 0xfffffffe with upper bits set, which
    // ends no walk; a 32-character name keeps 31.
    load(0, std::string(rastest::k_maps) +
                "block 0x10 B0 1 subs=5\n"
                "sub 0x11 S0 1 0x2\n"
                "sub 0x12 S1 1 0\n"
                "block 0x20 B1 1 subs=0\n"
                "sub 0x21 never 1 0\n"
                "block 0x1fffffffe abcdefghijklmnopqrstuvwxyz012345 1\n");
    std::vector<ras_block_info_s> blocks;
    std::string err;
    ASSERT_EQ(ras_enumerate_blocks(card(0), &blocks, &err), 0) << err;
    EXPECT_EQ(err, "");
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].handle, 0x10u);
    EXPECT_EQ(ras_name(blocks[0].name), "B0");
    EXPECT_EQ(blocks[0].sub_block_count, 2u);
    ASSERT_EQ(blocks[0].sub_blocks.size(), 2u);
    EXPECT_EQ(blocks[0].sub_blocks[1].handle, 0x12u);
    EXPECT_EQ(blocks[1].sub_block_count, 0u);
    EXPECT_TRUE(blocks[1].sub_blocks.empty());
    EXPECT_EQ(blocks[2].handle, 0x1fffffffeull);
    EXPECT_EQ(std::string(blocks[2].name), "abcdefghijklmnopqrstuvwxyz01234");
    // A block that announces none is not asked for any.
    for (const auto& data : sent(0, JVX_EP_RAS, RAS_GET_NEXT_SUB_BLOCK_OPCODE)) {
        EXPECT_NE(data.substr(8), "20000000") << data;
    }
    // The cursors: 0xffffffff first, then each block's handle.
    EXPECT_EQ(sent(0, JVX_EP_RAS, RAS_GET_NEXT_BLOCK_OPCODE),
              (std::vector<std::string>{"ffffffff00000000", "1000000000000000", "2000000000000000",
                                        "feffffff01000000"}));
}

TEST_F(Catalogue, EmptyCatalogue) {
    load(0, rastest::k_maps);
    std::vector<ras_block_info_s> blocks;
    std::string err;
    EXPECT_EQ(ras_enumerate_blocks(card(0), &blocks, &err), 0) << err;
    EXPECT_TRUE(blocks.empty());
}

TEST_F(Catalogue, RepliesThatFailTheWalk) {
    const std::string pre = prefix(0);
    struct fault_case {
        const char* name;
        std::string fault;
        std::string err;  // "" : the walk succeeds
        size_t blocks;    // blocks kept
    };
    const std::vector<fault_case> cases = {
        {"short block reply", emu::fault(0, k_ras_get_next_block_msg, "size 40"),
         pre + "ERROR - GET_NEXT_BLOCK IPC response size 40 doesn't match expected size 56\n", 0},
        {"long block reply", emu::fault(0, k_ras_get_next_block_msg, "size 60"), "", 2},
        {"status 11", emu::fault(0, k_ras_get_next_block_msg, "status 11"), "", 2},
        {"status 5 on the second block", emu::fault(0, k_ras_get_next_block_msg, "status 5 skip=1"),
         pre + "ERROR - Failed to get next block, status : 5\n", 1},
        {"card errno", emu::fault(0, k_ras_get_next_sub_block_msg, "errno 7"),
         pre + "ERROR - Failed to get next sub-block, err : 7\n", 0},
        {"short properties", emu::fault(0, k_ras_get_sub_block_props_msg, "short 1"),
         pre + "ERROR - GET_SUB_BLOCK_PROPS IPC response size 863 doesn't match expected size 864\n", 0},
        {"properties status", emu::fault(0, k_ras_get_sub_block_props_msg, "status 4294967295"),
         pre + "ERROR - Failed to get sub-block properties, status : 4294967295\n", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        emu::ctl("fault clear");
        emu::ctl(c.fault);
        std::vector<ras_block_info_s> blocks;
        std::string err;
        EXPECT_EQ(ras_enumerate_blocks(card(0), &blocks, &err), c.err.empty() ? 0 : -1);
        EXPECT_EQ(err, c.err);
        EXPECT_EQ(blocks.size(), c.blocks);
    }
}

TEST_F(Catalogue, HandleSentTwiceEndsTheWalk) {
    const std::string pre = prefix(0);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"block", pre + "ERROR - GET_NEXT_BLOCK returned block handle 0x0000000000000010 twice\n"},
        {"sub-block", pre + "ERROR - GET_NEXT_SUB_BLOCK returned sub-block handle 0x000000000000001e twice\n"},
    };
    for (const auto& [loop, err_want] : cases) {
        SCOPED_TRACE(loop);
        set(0, "ras_loop", loop);
        std::vector<ras_block_info_s> blocks;
        std::string err;
        EXPECT_EQ(ras_enumerate_blocks(card(0), &blocks, &err), -1);
        EXPECT_EQ(err, err_want);
        EXPECT_EQ(blocks.size(), loop == "block" ? 1u : 0u);
    }
}

TEST_F(Catalogue, TypeMaps) {
    // Id 3 twice: the later name; a count above the reply's eight entries
    // reads those eight; a 32-character name without terminator is read whole.
    load(0,
         "map 0 1 memory\nmap 1 3 first\nmap 1 3 second\n"
         "map 2 1 a\nmap 2 2 b\nmap 2 3 c\nmap 2 4 d\nmap 2 5 e\nmap 2 6 f\nmap 2 7 g\nmap 2 8 h\nmapcount 2 200\n"
         "map 3 1 abcdefghijklmnopqrstuvwxyz012345\n");
    ras_type_maps_s maps;
    std::string err;
    ASSERT_EQ(ras_fetch_type_maps(card(0), &maps, &err), 0) << err;
    EXPECT_EQ(maps.block_type_names, (ras_type_map_t{{1, "memory"}}));
    EXPECT_EQ(maps.error_type_names, (ras_type_map_t{{3, "second"}}));
    EXPECT_EQ(maps.target_type_names.size(), 8u);
    EXPECT_EQ(maps.method_names, (ras_type_map_t{{1, "abcdefghijklmnopqrstuvwxyz012345"}}));
    EXPECT_EQ(sent(0, JVX_EP_RAS, RAS_GET_TYPE_MAP_OPCODE),
              (std::vector<std::string>{"00000000", "01000000", "02000000", "03000000"}));

    // A failure stops at its kind; the maps before it keep their entries.
    emu::ctl(emu::fault(0, k_ras_get_type_map_msg, "status 5 skip=2"));
    ras_type_maps_s part;
    EXPECT_EQ(ras_fetch_type_maps(card(0), &part, &err), -1);
    EXPECT_EQ(err, prefix(0) + "ERROR - Failed to get type map, status : 5\n");
    EXPECT_EQ(part.error_type_names.size(), 1u);
    EXPECT_TRUE(part.target_type_names.empty());
}

TEST_F(Catalogue, SubBlockProperties) {
    ras_ipc_sub_block_desc_s desc{};
    std::string err;
    ASSERT_EQ(ras_get_sub_block_props(card(0), 0x1f, &desc, &err), 0) << err;
    EXPECT_EQ(ras_name(desc.name), "S1");
    // A card that refuses leaves the record as it was.
    EXPECT_EQ(ras_get_sub_block_props(card(0), 0x99, &desc, &err), -1);
    EXPECT_EQ(err, prefix(0) + "ERROR - Failed to get sub-block properties, status : 4\n");
    EXPECT_EQ(ras_name(desc.name), "S1");
}

TEST_F(Catalogue, LookupByNames) {
    load(0, std::string(rastest::k_maps) +
                "block 0x10 B 1\nsub 0x11 X 1 0\n"
                "block 0x20 B 1\nsub 0x21 Y 1 0\n");
    std::vector<ras_block_info_s> blocks;
    std::string err;
    ASSERT_EQ(ras_enumerate_blocks(card(0), &blocks, &err), 0) << err;
    const size_t requests = emu::ctl("log 0").size();
    struct lookup_case {
        const char* block;
        const char* sub;
        int rc;
        uint64_t handle;
    };
    const lookup_case cases[] = {
        {"B", "X", 0, 0x11},
        {"B", "Y", 0, 0x21},  // in the second block of the name
        {"b", "X", RAS_LOOKUP_FAILED, 7},
        {"B", "x", RAS_LOOKUP_FAILED, 7},
        {"B", "Z", RAS_LOOKUP_FAILED, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.block) + "/" + c.sub);
        uint64_t handle = 7;
        EXPECT_EQ(ras_lookup_sub_block(blocks, c.block, c.sub, &handle), c.rc);
        EXPECT_EQ(handle, c.handle);
    }
    EXPECT_EQ(emu::ctl("log 0").size(), requests);  // nothing sent
}

TEST(RasNumbers, TextsAsTheCommandsReadThem) {
    const std::vector<std::pair<std::string, std::optional<uint64_t>>> cases = {
        {"0x1f", 0x1f},  {"31", 31},        {"017", 15},         {" 16", 16},
        {"0x", {}},      {"16 ", {}},       {"12ab", {}},        {"", {}},
        {"-1", UINT64_MAX}, {"18446744073709551615", UINT64_MAX}, {"18446744073709551616", {}},
        {"0X10", 16},
    };
    for (const auto& [text, want] : cases) {
        SCOPED_TRACE(text);
        uint64_t v = 42;
        EXPECT_EQ(ras_number_parse(text, &v), want.has_value());
        EXPECT_EQ(v, want.value_or(42));
    }
}

}  // namespace
