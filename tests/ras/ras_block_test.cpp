// show card internal ras block against the emulator: the text listing with
// its padded columns and unnamed identifiers, the JSON document and its one
// list written as [] when empty, and the cards that fail.
#include "tests/ras/ras_test_util.h"

namespace {

using rastest::RasCmd;
using RasBlock = RasCmd;

// Method bits 1 and 3, an empty mask, an unmapped target, block type and
// methods (4 and 5; bit 0 is never listed); error types with an empty name;
// a method whose window is all zero and one without alignment.
const std::string k_catalogue = std::string(rastest::k_maps) +
                                "block 0x10 B0 1\n"
                                "sub 0x11 S0 1 0xa\n"
                                "method 1 1 0x1000 0x1fff 0x40\n"
                                "method 3 2 0 0 0\n"
                                "errtype 1 ecc_1b\n"
                                "errtype 2 \"\"\n"
                                "errtype 3 link\n"
                                "sub 0x12 S1 9 0\n"
                                "block 0x20 B1 7\n"
                                "sub 0x21 S2 1 0x31\n"
                                "method 4 1 0 0 0\n"
                                "method 5 1 0 0x100 0\n";

// Type ids absent from the maps print as "unknown". S0's mask 0xa gives methods 1 and 3, named
// parity and interface. S1's mask 0 leaves "methods: " with nothing after it. S2's mask 0x31 has
// bits 0, 4 and 5 set; bit 0 is dropped, and 4 and 5 are unnamed. Handles print as 16 zero-padded
// hex digits.
const char* const k_listing =
    "  Block: B0                                type=memory      handle=0x0000000000000010\n"
    "    S0                                handle=0x0000000000000011  target=sram        methods: parity interface\n"
    "    S1                                handle=0x0000000000000012  target=unknown     methods: \n"
    "  Block: B1                                type=unknown     handle=0x0000000000000020\n"
    "    S2                                handle=0x0000000000000021  target=sram        methods: unknown unknown\n";

TEST_F(RasBlock, TextListing) {
    load(0, k_catalogue);
    auto r = tarvok({"show", "card", "internal", "ras", "block", "-c", uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The card header "NIC uuid (bdf):" comes first, and stderr stays empty.
    EXPECT_EQ(r.out, "NIC " + uuid(0) + " (" + cards[0].bdf + "):\n" + k_listing);
}

TEST_F(RasBlock, WideNamesWidenTheirColumnsAndCardTextIsEscaped) {
    // Map kind 0 names block type 1 and kind 2 names target type 1, as the type= and target=
    // fields below show. The bell in the sub-block name and the escape in the target name are
    // control characters from the card.
    load(0, "map 0 1 a_type_name_longer\nmap 2 1 tgt\x1b[2J\n"
            "block 0x30 wide 1\nsub 0x31 s\x07 1 0\n"
            "block 0x40 empty 2\n");
    auto r = tarvok({"show", "card", "internal", "ras", "block", "-c", uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    // The 18-character type name is followed by two spaces rather than being cut. Only its own
    // line shifts: block "empty" keeps the usual width. Control bytes print as \xNN text, so none
    // reaches the terminal raw.
    EXPECT_EQ(r.out, "NIC " + uuid(0) + " (" + cards[0].bdf + "):\n" +
                         "  Block: wide                              type=a_type_name_longer  handle=0x0000000000000030\n"
                         "    s\\x07                             handle=0x0000000000000031  target=tgt\\x1b[2J  methods: \n"
                         "  Block: empty                             type=unknown     handle=0x0000000000000040\n");
}

TEST_F(RasBlock, JsonDocument) {
    load(0, k_catalogue);
    // Without -c both cards are listed in card order.
    load(1, "block 0x10 only 1\n");
    auto r = tarvok({"show", "card", "internal", "ras", "block", "-j"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Numbers are strings, with the address window in decimal: 0x1000, 0x1fff and 0x40 become
    // 4096, 8191 and 64. An all-zero window (methods 3 and 4) has no "address" object, and method
    // 5's zero align drops "align". Method 3 lists error types 1 and 3; the empty-named type 2 is
    // skipped. S1's empty method list is written as [], but card 1's block without sub-blocks gets
    // "sub_blocks": "".
    EXPECT_EQ(r.out, R"({
    "nic": [
        {
            "uuid": ")" + uuid(0) + R"(",
            "bdf": ")" + cards[0].bdf + R"(",
            "blocks": [
                {
                    "handle": "0x0000000000000010",
                    "name": "B0",
                    "type": "memory",
                    "sub_blocks": [
                        {
                            "handle": "0x0000000000000011",
                            "name": "S0",
                            "target_type": "sram",
                            "injection_methods": [
                                {
                                    "method": "parity",
                                    "address": {
                                        "min": "4096",
                                        "max": "8191",
                                        "align": "64"
                                    }
                                },
                                {
                                    "method": "interface",
                                    "error_type": [
                                        {
                                            "name": "ecc_1b",
                                            "id": "1"
                                        },
                                        {
                                            "name": "link",
                                            "id": "3"
                                        }
                                    ]
                                }
                            ]
                        },
                        {
                            "handle": "0x0000000000000012",
                            "name": "S1",
                            "target_type": "unknown",
                            "injection_methods": []
                        }
                    ]
                },
                {
                    "handle": "0x0000000000000020",
                    "name": "B1",
                    "type": "unknown",
                    "sub_blocks": [
                        {
                            "handle": "0x0000000000000021",
                            "name": "S2",
                            "target_type": "sram",
                            "injection_methods": [
                                {
                                    "method": "unknown"
                                },
                                {
                                    "method": "unknown",
                                    "address": {
                                        "min": "0",
                                        "max": "256"
                                    }
                                }
                            ]
                        }
                    ]
                }
            ]
        },
        {
            "uuid": ")" + uuid(1) + R"(",
            "bdf": ")" + cards[1].bdf + R"(",
            "blocks": [
                {
                    "handle": "0x0000000000000010",
                    "name": "only",
                    "type": "unknown",
                    "sub_blocks": ""
                }
            ]
        }
    ]
}
)");
}

TEST_F(RasBlock, ErrorTypesListedUpToSixteen) {
    // The sub-block announces 40 error types while only 16 entries are loaded, numbered 100 to
    // 115.
    std::string cat = "map 3 2 poison\nblock 0x10 B 1\nsub 0x11 S 1 0x4 errtypes=40\nmethod 2 2 0 0 0\n";
    for (int i = 0; i < 16; i++) cat += "errtype " + std::to_string(100 + i) + " e" + std::to_string(i) + "\n";
    load(0, cat);
    auto r = tarvok({"show", "card", "internal", "ras", "block", "-j", "-c", uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    size_t names = 0;
    // Only error-type names here begin with "e" (the block, sub-block and method names do not).
    // Restarting at at + 1 counts each match once and ends the loop.
    for (size_t at = r.out.find("\"name\": \"e"); at != std::string::npos; at = r.out.find("\"name\": \"e", at + 1)) {
        names++;
    }
    EXPECT_EQ(names, 16u) << r.out;
    // Id 115 is the sixteenth entry, so the last loaded type is listed too.
    EXPECT_NE(r.out.find("\"id\": \"115\""), std::string::npos);
}

TEST_F(RasBlock, FailedCardsAndTheDocumentWithoutAny) {
    // The first card fails: its text on stderr, the second card listed.
    emu::ctl(emu::fault(0, k_ras_get_next_block_msg, "size 40"));
    auto r = tarvok({"show", "card", "internal", "ras", "block"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, prefix(0) + "ERROR - GET_NEXT_BLOCK IPC response size 40 doesn't match expected size 56\n");
    // rfind at position 0 checks that stdout starts with card 1's header, so the failed card
    // printed nothing there, not even its own header.
    EXPECT_EQ(r.out.rfind("NIC " + uuid(1) + " (" + cards[1].bdf + "):\n", 0), 0u) << r.out;

    // A type-map failure fails the card too.
    emu::ctl("fault clear");
    emu::ctl(emu::fault(1, k_ras_get_type_map_msg, "status 5"));
    r = tarvok({"show", "card", "internal", "ras", "block", "-c", uuid(1)});
    EXPECT_EQ(r.status, 255);
    // The type-map failure comes before the header, so stdout stays empty.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, prefix(1) + "ERROR - Failed to get type map, status : 5\n");

    // No card shown: the JSON document all the same, "nic" empty.
    r = tarvok({"show", "card", "internal", "ras", "block", "-j", "-c", uuid(1)});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "{\n    \"nic\": \"\"\n}\n");
}

TEST_F(RasBlock, CardWithoutBlocks) {
    // Only the type maps are loaded: the card reports no blocks, and this is not an error.
    load(0, rastest::k_maps);
    auto r = tarvok({"show", "card", "internal", "ras", "block", "-c", uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "NIC " + uuid(0) + " (" + cards[0].bdf + "):\n");
    r = tarvok({"show", "card", "internal", "ras", "block", "-j", "-c", uuid(0)});
    // An empty block list is written as "" in JSON and as the bare header in text.
    EXPECT_EQ(r.out, "{\n    \"nic\": [\n        {\n            \"uuid\": \"" + uuid(0) + "\",\n            \"bdf\": \"" +
                         cards[0].bdf + "\",\n            \"blocks\": \"\"\n        }\n    ]\n}\n");
}

}  // namespace
