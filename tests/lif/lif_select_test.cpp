// How LIF UUIDs name their cards: the identity bytes a LIF UUID carries, the
// resolution of one UUID and of a list, and --lif taking the place of --card
// and --bdf.
#include "api/jvx_util.h"
#include "app/runtime/lif_cmd.h"
#include "tests/card/card_test_util.h"

namespace {

using cardtest::CardCmd;

// LIF 0x105 on card 0 and LIF 1 on card 1, whose FRU MAC addresses differ in
// their last byte only.
const std::string k_lif_a = "05010070-0100-0000-4242-0a0b0c0d0e0f";
const std::string k_lif_b = "01000070-0100-0000-4242-0a0b0c0d0e10";

class LifSelect : public CardCmd {
  protected:
    void SetUp() override {
        CardCmd::SetUp();
        set(0, "mac", "0a:0b:0c:0d:0e:0f");
        set(1, "mac", "0a:0b:0c:0d:0e:10");
        set(0, "lif", "0x105 type=6 name=dp0");
        emu::ctl("log clear");
    }
    // Every LIF-service request the card got.
    static size_t lif_requests(int card) {
        std::istringstream log(emu::ctl({"log", std::to_string(card)}));
        size_t n = 0;
        for (std::string line; std::getline(log, line);) n += line.find(" ep=18 ") != std::string::npos;
        return n;
    }
};

TEST(LifUuid, TextAndIdReadBack) {
    const uint8_t mac[6] = {0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f};
    EXPECT_EQ(jvx_lif_uuid_from_id(0x0105, mac), k_lif_a);
    EXPECT_EQ(jvx_lif_uuid_from_id(0xFFFF, mac), "ffff0070-0100-0000-4242-0a0b0c0d0e0f");
    EXPECT_EQ(static_cast<uint16_t>(jvx_lif_id_from_uuid(k_lif_a)), 0x0105);
    EXPECT_EQ(static_cast<uint16_t>(jvx_lif_id_from_uuid("ffff0070-0100-0000-4242-0a0b0c0d0e0f")), 0xFFFF);
}

TEST_F(LifSelect, ListsResolveToTheirCards) {
    struct case_s {
        std::string list;
        std::vector<int> cards;                      // in first-reached order
        std::vector<std::vector<std::string>> lifs;  // per card above
    };
    const std::string any_id = "ffffffff-0100-0000-4242-0a0b0c0d0e0f";  // the id is not the card's to confirm
    const std::vector<case_s> cases = {
        {k_lif_a, {0}, {{k_lif_a}}},
        {any_id, {0}, {{any_id}}},
        {k_lif_a + ", " + k_lif_b + " ," + k_lif_a, {0, 1}, {{k_lif_a}, {k_lif_b}}},
        {k_lif_b + "," + k_lif_a + ",", {1, 0}, {{k_lif_b}, {k_lif_a}}},
        {k_lif_a + "," + any_id, {0}, {{k_lif_a, any_id}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        lif_card_map_t map;
        std::vector<card_s> found;
        ASSERT_EQ(lif_card_list_find(c.list, &map, &found), 0);
        ASSERT_EQ(found.size(), c.cards.size());
        EXPECT_EQ(map.size(), c.cards.size());
        for (size_t i = 0; i < found.size(); i++) {
            EXPECT_EQ(found[i].uuid, uuid(c.cards[i]));
            EXPECT_EQ(found[i].bdf, cards[c.cards[i]].bdf);
            EXPECT_EQ(map[found[i].uuid], c.lifs[i]);
        }
    }
    // One look at each card's address per list, not one per LIF.
    emu::ctl("log clear");
    lif_card_map_t map;
    std::vector<card_s> found;
    ASSERT_EQ(lif_card_list_find(k_lif_b + "," + any_id + "," + k_lif_a, &map, &found), 0);
    EXPECT_EQ(sent(0, 19, 0x10001).size(), 2u);  // its address, then its record
    EXPECT_EQ(sent(1, 19, 0x10001).size(), 2u);
    EXPECT_EQ(lif_requests(0) + lif_requests(1), 0u);

    card_s card;
    ASSERT_EQ(lif_card_find(k_lif_b, &card), 0);
    EXPECT_EQ(card.uuid, uuid(1));
}

// Each fails before any card is asked about its LIFs, with nothing on stdout.
TEST_F(LifSelect, BadListsFailBeforeAnyLifRequest) {
    struct case_s {
        std::string list;
        std::string err;
    };
    const std::string upper = "05010070-0100-0000-4242-0A0B0C0D0E0F";
    const std::string odd_id = "05010070-0101-0000-4242-0a0b0c0d0e0f";  // the id's high group must end in 00
    const std::string no_card = "05010070-0100-0000-4242-0a0b0c0d0e11";
    const std::vector<case_s> cases = {
        {odd_id, "ERROR - Failed to find lif " + odd_id + "\n"},
        {upper, "ERROR - Invalid UUID \"" + upper + "\"\n"},
        {k_lif_a + ",," + k_lif_b, "ERROR - Invalid UUID \"\"\n"},
        {no_card, "ERROR - Failed to find lif " + no_card + "\n"},
        {"05010070-0100-0001-4242-0a0b0c0d0e0f", "ERROR - Failed to find lif 05010070-0100-0001-4242-0a0b0c0d0e0f\n"},
        {k_lif_a + ",not-a-lif", "ERROR - Invalid UUID \"not-a-lif\"\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        emu::ctl("log clear");
        auto r = tarvok({"show", "lif", "--lif", c.list});
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(lif_requests(0) + lif_requests(1), 0u);
    }
}

TEST_F(LifSelect, LifTakesThePlaceOfCardAndBdf) {
    for (const auto& flag : {std::vector<std::string>{"-c", uuid(1)}, std::vector<std::string>{"-b", cards[1].bdf}}) {
        emu::ctl("log clear");
        std::vector<std::string> args = {"show", "lif", "-l", k_lif_a};
        args.insert(args.end(), flag.begin(), flag.end());
        auto r = tarvok(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.rfind("NIC : " + uuid(0) + " (" + cards[0].bdf + ")\n\n", 0), 0u) << r.out;
        EXPECT_EQ(r.out.find(uuid(1)), std::string::npos) << r.out;
        EXPECT_EQ(lif_requests(1), 0u);
    }
    // Without --lif, --card chooses.
    auto r = tarvok({"show", "lif", "-c", uuid(1)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("NIC : " + uuid(1) + " (" + cards[1].bdf + ")\n\n", 0), 0u) << r.out;
    EXPECT_EQ(r.out.find(uuid(0)), std::string::npos) << r.out;
}

}  // namespace
