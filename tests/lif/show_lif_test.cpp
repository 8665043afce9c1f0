// show lif: the table, the detail block and the JSON of a card's LIFs, the
// LIFs left out, the cards without LIFs, a card whose LIF chain loops; and
// the reader of a card's LIF list with its filters.
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include "app/runtime/lif_cmd.h"
#include "tests/card/card_test_util.h"

namespace {

using boost::property_tree::ptree;
using cardtest::CardCmd;
using cardtest::dashes;

// The id the tool shows for card 0's LIF 0x105; DetailBlock prints that LIF's hardware id as 261,
// which is 0x105 in decimal.
const std::string k_lif_a = "05010070-0100-0000-4242-0a0b0c0d0e0f";

// Fixture over the two test cards: both get MACs, and card 0's LIF 0x105 gets a name, type, MAC,
// RDMA MTU and admin state. The other LIFs keep what the base setup gives them, so a card shows
// LIFs 1, 2, 3 and 0x105 in that chain order.
class ShowLif : public CardCmd {
  protected:
    // The base setup runs first; the set calls then change the cards it prepared.
    void SetUp() override {
        CardCmd::SetUp();
        set(0, "mac", "0a:0b:0c:0d:0e:0f");
        set(1, "mac", "0a:0b:0c:0d:0e:10");
        set(0, "lif", "0x105 type=6 name=dp0 mac=02:00:00:00:01:05 mtu=2048 admin=2");
    }
    // Every card's output opens with this header and a blank line, so a test can check which
    // card's block comes first.
    std::string head(int card) const { return "NIC : " + uuid(card) + " (" + cards[card].bdf + ")\n\n"; }
    // Column widths 40+12+20+16+6+6+10 add up to 110, the width of the dashes around the header. A
    // cell longer than its width is not cut, so it pushes the columns after it to the right.
    static std::string row(const std::vector<std::string>& c) {
        // 512 bytes holds a 110-wide row with room for overlong cells; snprintf cuts anything
        // longer instead of overrunning.
        char line[512];
        snprintf(line, sizeof(line), "%-40s%-12s%-20s%-16s%-6s%-6s%-10s\n", c[0].c_str(), c[1].c_str(), c[2].c_str(),
                 c[3].c_str(), c[4].c_str(), c[5].c_str(), c[6].c_str());
        return line;
    }
    // The header takes two rows so that "State" sits under "Oper" and "Admin".
    static std::string table_head() {
        return dashes(110) + row({"ID", "Name", "MAC Address", "Type", "Oper", "Admin", "RDMA MTU"}) +
               row({"", "", "", "", "State", "State", ""}) + dashes(110);
    }
    // read_json throws on malformed output, which fails the test that called it.
    static ptree json(const std::string& text) {
        std::istringstream in(text);
        ptree doc;
        boost::property_tree::read_json(in, doc);
        return doc;
    }
    // Removes the four LIF ids these tests see on a card, which leaves the card without LIFs.
    void remove_all_lifs(int card) {
        for (const char* id : {"1", "2", "3", "0x105"}) set(card, "lif", std::string(id) + " remove");
    }
};

// Naming one LIF by id prints only its row. Its type=6 shows as "datapath", admin=2 as "down" and
// mtu=2048 as the RDMA MTU.
TEST_F(ShowLif, TableOfOneNamedLif) {
    // Clearing the log first means sent() below sees only this command's messages.
    emu::ctl("log clear");
    auto r = tarvok({"show", "lif", "--lif", k_lif_a});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, head(0) + table_head() + row({k_lif_a, "dp0", "02:00:00:00:01:05", "datapath", "up", "down", "2048"}) +
                         "\n");
    // Card 1 must be sent neither of these two messages.
    EXPECT_TRUE(sent(1, 18, 0x10000).empty());
    EXPECT_TRUE(sent(1, 18, 0x10001).empty());
}

// vf=1 with vf_id=7 makes the LIF a VF, so the block prints "VF id" and not "PF id"; mtu=0 is
// shown as "-".
TEST_F(ShowLif, DetailBlock) {
    set(0, "lif", "0x105 vf=1 vf_id=7 mtu=0");
    auto r = tarvok({"show", "lif", "-d", "--lif", k_lif_a});
    EXPECT_EQ(r.status, 0) << r.err;
    // A detail line is indented two spaces, with the label left-aligned in 40 columns before the
    // colon.
    auto line = [](const std::string& label, const std::string& value) {
        char text[256];
        snprintf(text, sizeof(text), "  %-40s : %s\n", label.c_str(), value.c_str());
        return std::string(text);
    };
    // Spec and Status fields appear in this fixed order, and the block ends with 85 dashes.
    EXPECT_EQ(r.out, head(0) + "Spec:\n" + line("Lif", k_lif_a) + line("MAC address", "02:00:00:00:01:05") +
                         line("Type", "datapath") + line("VF id", "7") + line("Admin state", "down") +
                         line("RDMA MTU", "-") + "Status:\n" + line("H/w id", "261") + line("Name", "dp0") +
                         line("Operational status", "up") + line("PTE usage", "0") + line("PTE free", "0") +
                         dashes(85) + "\n");
}

// A PF LIF, a VF LIF, a LIF answered with status 11 and one without RDMA MTU.
TEST_F(ShowLif, JsonOfEachKindOfLif) {
    set(0, "lif", "0x105 vf=1 vf_id=3");
    set(0, "lif", "0x106 status=11 name=hidden");
    // Selecting card 0 by its bdf leaves exactly one entry under "nic".
    const std::string bdf = cards[0].bdf;
    auto r = tarvok({"show", "lif", "-j", "-b", bdf});
    ASSERT_EQ(r.status, 0) << r.err;
    ptree doc = json(r.out);
    const ptree& nic = doc.get_child("nic");
    ASSERT_EQ(nic.size(), 1u);
    // ptree keeps key order, so the checks below can require "id" to be each object's first key.
    const ptree& card = nic.front().second;
    EXPECT_EQ(card.front().first, "id");
    EXPECT_EQ(card.get<std::string>("id"), uuid(0));
    std::vector<std::string> ids;
    // The LIFs arrive in chain order. LIF 0x106, answered with status 11, must not appear among
    // them.
    for (const auto& [key, lif] : card.get_child("lif")) {
        const ptree& conf = lif.get_child("spec");
        // stoul reads base 10, so status.hw_id is written in decimal, the same as the text view.
        const uint32_t hw_id = static_cast<uint32_t>(std::stoul(lif.get<std::string>("status.hw_id")));
        ids.push_back(conf.get<std::string>("id"));
        EXPECT_EQ(conf.front().first, "id");
        // Each LIF carries exactly one of pf_id and vf_id, never both or neither.
        EXPECT_EQ(conf.count("pf_id") + conf.count("vf_id"), 1u) << hw_id;
        if (hw_id == 0x105) {
            EXPECT_EQ(conf.get<std::string>("vf_id"), "3");
            EXPECT_EQ(conf.get<std::string>("type"), "datapath");
            EXPECT_EQ(conf.get<std::string>("rdma_mtu"), "2048");
            EXPECT_EQ(lif.get<std::string>("status.name"), "dp0");
        } else {
            EXPECT_EQ(conf.count("pf_id"), 1u) << hw_id;
        }
        // LIF 1's RDMA MTU of 4096 comes from the base setup; nothing in this fixture sets it.
        if (hw_id == 1) {
            EXPECT_EQ(conf.get<std::string>("rdma_mtu"), "4096");
        }
        // A LIF with no RDMA MTU shows "-" in JSON too, not 0.
        if (hw_id == 2) {
            EXPECT_EQ(conf.get<std::string>("rdma_mtu"), "-");
            EXPECT_EQ(lif.get<std::string>("status.oper_state"), "down");
        }
        if (hw_id == 3) {
            EXPECT_EQ(conf.get<std::string>("type"), "oob");
        }
    }
    // The ids follow the chain 1, 2, 3, 0x105, and the hidden 0x106 is missing between them.
    EXPECT_EQ(ids, (std::vector<std::string>{"01000070-0100-0000-4242-0a0b0c0d0e0f",
                                             "02000070-0100-0000-4242-0a0b0c0d0e0f",
                                             "03000070-0100-0000-4242-0a0b0c0d0e0f", k_lif_a}));
    // The status-11 LIF's name appears nowhere in the output.
    EXPECT_EQ(r.out.find("hidden"), std::string::npos);

    // --json wins over --detail.
    auto d = tarvok({"show", "lif", "-j", "-d", "-b", bdf});
    // With -j and -d together the output is byte for byte the plain JSON.
    EXPECT_EQ(d.out, r.out);
    // The text views leave it out too, and say which id each LIF has.
    auto t = tarvok({"show", "lif", "-d", "-b", bdf});
    EXPECT_EQ(t.out.find("hidden"), std::string::npos);
    EXPECT_NE(t.out.find("  PF id"), std::string::npos);
    EXPECT_NE(t.out.find("  VF id"), std::string::npos);
    size_t blocks = 0;
    // Each detail block ends in 85 dashes, so counting them counts blocks: four shown LIFs give
    // four, and the hidden one adds none.
    for (size_t at = 0; (at = t.out.find(dashes(85), at)) != std::string::npos; at++) blocks++;
    EXPECT_EQ(blocks, 4u);
}

// 66 characters fills the record's name field exactly; LifKeyRefusesBadChanges shows that 67 is
// refused.
TEST_F(ShowLif, NameOfTheWholeField) {
    const std::string name(66, 'n');
    set(0, "lif", "0x105 name=" + name);
    auto r = tarvok({"show", "lif", "--lif", k_lif_a});
    EXPECT_EQ(r.status, 0) << r.err;
    // The id is 36 characters, so 4 spaces pad it to 40. The 66-character name overflows its
    // 12-wide column, so the MAC follows it with no gap.
    EXPECT_NE(r.out.find(k_lif_a + "    " + name + "02:00:00:00:01:05"), std::string::npos) << r.out;
    // The JSON view carries the same full name, not a cut one.
    auto j = tarvok({"show", "lif", "-j", "--lif", k_lif_a});
    EXPECT_EQ(json(j.out).get_child("nic").front().second.get_child("lif").front().second.get<std::string>(
                  "status.name"),
              name);
}

// A LIF the card no longer has is gone from its list; a card left without
// any has no first LIF to give, which is its own failure.
TEST_F(ShowLif, RemovedLifs) {
    set(0, "lif", "2 remove");
    // Removing LIF 2 drops it from the list and leaves 1, 3 and 0x105 in their order.
    auto j = tarvok({"show", "lif", "-j", "-b", cards[0].bdf});
    EXPECT_EQ(j.status, 0) << j.err;
    std::vector<uint32_t> ids;
    const ptree doc = json(j.out);
    for (const auto& [key, lif] : doc.get_child("nic").front().second.get_child("lif")) {
        ids.push_back(static_cast<uint32_t>(std::stoul(lif.get<std::string>("status.hw_id"))));
    }
    EXPECT_EQ(ids, (std::vector<uint32_t>{1, 3, 0x105}));

    // Card 1 is left with no LIFs at all, which makes the run exit 255 with card 1's error on
    // stderr.
    remove_all_lifs(1);
    auto r = tarvok({"show", "lif"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, prefix(1) + "ERROR - Failed to get lif information, status : Entry/Object not found\n");
    // rfind at position 0 only tests a prefix: card 0's block, after two newlines, still starts
    // stdout.
    EXPECT_EQ(r.out.rfind("\n\n" + head(0), 0), 0u) << r.out;
}

// A card whose LIFs are all answered with status 11 is still a card with
// LIFs: in JSON with an empty list, in text a blank line.
TEST_F(ShowLif, CardOfHiddenLifsOnly) {
    // After this, card 1's only LIF is 7, and it is answered with status 11.
    remove_all_lifs(1);
    set(1, "lif", "7 status=11");
    auto j = tarvok({"show", "lif", "-j", "-b", cards[1].bdf});
    EXPECT_EQ(j.status, 0) << j.err;
    const ptree card = json(j.out).get_child("nic").front().second;
    EXPECT_EQ(card.get<std::string>("id"), uuid(1));
    // An empty JSON list reads back from ptree as an empty string.
    EXPECT_EQ(card.get<std::string>("lif"), "");
    auto t = tarvok({"show", "lif", "-b", cards[1].bdf});
    // The text view prints a single blank line and no header for such a card.
    EXPECT_EQ(t.out, "\n");
}

// The chain 1, 2, 3, 1 comes back to LIF 1. Only card 1 fails: card 0's header and table are still
// printed, and card 1's uuid never reaches stdout.
TEST_F(ShowLif, LoopingChainFailsItsCardAlone) {
    set(1, "lif_chain", "1,2,3,1");
    auto r = tarvok({"show", "lif"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, prefix(1) + "ERROR - Failed to get lif information, LIF 1 comes twice in the card's LIF chain\n");
    EXPECT_EQ(r.out.rfind("\n\n" + head(0) + table_head(), 0), 0u) << r.out;
    EXPECT_EQ(r.out.find(uuid(1)), std::string::npos) << r.out;
}

// The emulator's lif key takes a whole change or none of it.
TEST_F(ShowLif, LifKeyRefusesBadChanges) {
    // Each line below is refused whole by the emulator.
    const std::vector<std::string> bad = {
        "0x105 name=" + std::string(67, 'n'),  // wider than the record's field
        "0xffff type=1",                        // the chain's end mark
        "0x105 vf=2",
        "0x105 bogus=1",
        "0x105 mtu=-1",
        "0x105 admin=2 remove",
    };
    for (const auto& line : bad) {
        std::string answer;
        EXPECT_FALSE(emu::ctl_try({"set", "0", "lif", line}, &answer)) << line;
    }
    // After all the refusals, LIF 0x105 still shows exactly what SetUp gave it, so none of the bad
    // lines changed it even in part.
    auto r = tarvok({"show", "lif", "--lif", k_lif_a});
    EXPECT_EQ(r.out, head(0) + table_head() + row({k_lif_a, "dp0", "02:00:00:00:01:05", "datapath", "up", "down", "2048"}) +
                         "\n");
}

// Calls the LIF list reader directly with filters of {id, uuid}.
TEST_F(ShowLif, ListReaderFilters) {
    // One context serves every case, so its rc must still be 0 after each call.
    card_cmd_ctxt_s ctxt{0, "", {}};
    ctxt.card.uuid = uuid(0);
    ctxt.card.bdf = cards[0].bdf;
    struct case_s {
        std::vector<lif_filter_s> filters;
        std::vector<uint16_t> ids;
    };
    // {0xFFFF, ""} yields the first LIF, 1. A repeated filter repeats its match. An id with the
    // uuid of a different LIF matches nothing. An unknown id such as 9 matches nothing and is no
    // error.
    const std::vector<case_s> cases = {
        {{}, {1, 2, 3, 0x105}},
        {{{0xFFFF, ""}}, {1}},
        {{{2, ""}, {2, ""}}, {2, 2}},
        {{{0xFFFF, "03000070-0100-0000-4242-0a0b0c0d0e0f"}, {0x105, ""}}, {3, 0x105}},
        {{{3, "01000070-0100-0000-4242-0a0b0c0d0e0f"}, {9, ""}}, {}},
    };
    for (const auto& c : cases) {
        std::vector<jvx_lif_info_s> lifs;
        card_lif_list_get(ctxt, c.filters, &lifs);
        ASSERT_EQ(ctxt.rc, 0) << ctxt.err;
        std::vector<uint16_t> ids;
        for (const auto& l : lifs) ids.push_back(l.desc.hw_id);
        EXPECT_EQ(ids, c.ids);
    }
    set(0, "lif_chain", "1,2,1");
    std::vector<jvx_lif_info_s> lifs;
    card_lif_list_get(ctxt, {}, &lifs);
    EXPECT_EQ(ctxt.rc, -1);
    EXPECT_EQ(ctxt.err, prefix(0) + "ERROR - Failed to get lif information, LIF 1 comes twice in the card's LIF chain\n");
}

}  // namespace
