// show lif statistics and show lif pcie as run: the counters as text and
// JSON (reserved ones never shown), the RDMA groups, records the card
// answered with status 11 left out, the host inventory taken before any card
// is asked, cards that fail or give nothing; the relaxed-ordering view of the
// LIFs an update set.
#include <sstream>
#include <string>
#include <vector>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include "api/jvx_lif.h"
#include "cardmsg/jvx_device_msg.h"
#include "cardmsg/jvx_lif_msg.h"
#include "tests/card/card_test_util.h"

namespace {

using boost::property_tree::ptree;
using cardtest::CardCmd;
using cardtest::dashes;

const std::string k_lif_1 = "01000070-0100-0000-4242-0a0b0c0d0e0f";
const std::string k_lif_2 = "02000070-0100-0000-4242-0a0b0c0d0e0f";
const std::string k_lif_3 = "03000070-0100-0000-4242-0a0b0c0d0e0f";

// The counters' names in the card's order; "" where a reserved one is.
const char* const k_counter_names[LIF_COUNTERS] = {
    "Rx unicast bytes",          "Rx unicast packets",        "Rx multicast bytes",
    "Rx multicast packets",      "Rx broadcast bytes",        "Rx broadcast packets",
    "",                          "",                          "Rx unicast drop bytes",
    "Rx unicast drop packets",   "Rx multicast drop bytes",   "Rx multicast drop packets",
    "Rx broadcast drop bytes",   "Rx broadcast drop packets", "Rx DMA errors",
    "",                          "Tx unicast bytes",          "Tx unicast packets",
    "Tx multicast bytes",        "Tx multicast packets",      "Tx broadcast bytes",
    "Tx broadcast packets",      "",                          "",
    "Tx unicast drop bytes",     "Tx unicast drop packets",   "Tx multicast drop bytes",
    "Tx multicast drop packets", "Tx broadcast drop bytes",   "Tx broadcast drop packets",
    "Tx DMA errors",             "",                          "PTE entries used",
    "PTE entries free",
};

ptree json(const std::string& text) {
    std::istringstream in(text);
    ptree doc;
    boost::property_tree::read_json(in, doc);
    return doc;
}

std::vector<std::string> keys(const ptree& node) {
    std::vector<std::string> out;
    for (const auto& kv : node) out.push_back(kv.first);
    return out;
}

std::string key_of(std::string name) {
    for (char& c : name) c = c == ' ' ? '_' : static_cast<char>(tolower(c));
    return name;
}

class LifViewsCmd : public CardCmd {
  protected:
    void SetUp() override {
        CardCmd::SetUp();
        set(0, "mac", "0a:0b:0c:0d:0e:0f");
        set(1, "mac", "0a:0b:0c:0d:0e:10");
        emu::ctl("log clear");
    }
    std::vector<jvx_lif_stats_s> stats(int card) const {
        jvx_lif_stats_get_req_s req{{uuid(card), cards[card].bdf}, {}};
        jvx_lif_stats_get_rsp_s rsp;
        EXPECT_EQ(jvx_lif_stats_get(&req, &rsp), JVX_STATUS_OK) << rsp.error;
        emu::ctl("log clear");
        return rsp.lif_stats;
    }
    // One LIF's block of the text, from the counters the card holds.
    static std::string lif_block(const jvx_lif_stats_s& lif) {
        std::string out = "Lif : " + lif.lif_uuid + "\n" + dashes(60);
        for (size_t i = 0; i < LIF_COUNTERS; i++) {
            if (*k_counter_names[i]) {
                out += cardtest::fmt("    %-40s : %s\n", {k_counter_names[i], std::to_string(lif.counters[i])});
            }
        }
        return out + "\n" + dashes(85);
    }
    std::string head(int card) const { return "NIC : " + uuid(card) + " (" + cards[card].bdf + ")\n\n"; }
};

// 28 counters a LIF; a LIF the card answers with status 11 is left out;
// after a clear every counter reads 0.
TEST_F(LifViewsCmd, StatisticsText) {
    std::vector<jvx_lif_stats_s> lifs = stats(0);
    ASSERT_EQ(lifs.size(), 3u);
    emu::ctl(emu::fault(0, k_lif_metrics_get_msg, "status 11 skip=1 times=1"));
    auto r = tarvok({"show", "lif", "statistics", "-c", uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "\n" + head(0) + lif_block(lifs[0]) + lif_block(lifs[2]) + "\n");
    EXPECT_EQ(r.out.find("rsvd"), std::string::npos);

    ASSERT_EQ(tarvok({"clear", "lif", "statistics", "-c", uuid(0)}).status, 0);
    auto z = tarvok({"show", "lif", "statistics", "-c", uuid(0)});
    EXPECT_EQ(z.status, 0) << z.err;
    for (auto& lif : lifs) std::fill(std::begin(lif.counters), std::end(lif.counters), 0);
    EXPECT_EQ(z.out, "\n" + head(0) + lif_block(lifs[0]) + lif_block(lifs[1]) + lif_block(lifs[2]) + "\n");
}

TEST_F(LifViewsCmd, StatisticsDocument) {
    const std::vector<jvx_lif_stats_s> lifs = stats(1);
    emu::ctl(emu::fault(1, k_lif_metrics_get_msg, "status 11 times=1"));
    auto r = tarvok({"show", "lif", "statistics", "--json", "-b", cards[1].bdf});
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.out.substr(0, 2), "\n{") << r.out;
    EXPECT_EQ(r.out.find("rsvd"), std::string::npos);
    ptree doc = json(r.out);
    ASSERT_EQ(doc.get_child("nic").size(), 1u);
    const ptree& card = doc.get_child("nic").front().second;
    EXPECT_EQ(keys(card), (std::vector<std::string>{"id", "lif"}));
    EXPECT_EQ(card.get<std::string>("id"), uuid(1));
    std::vector<std::string> ids;
    for (const auto& [_, lif] : card.get_child("lif")) {
        ids.push_back(lif.get<std::string>("spec.id"));
        EXPECT_EQ(keys(lif), (std::vector<std::string>{"spec", "statistics"}));
        const jvx_lif_stats_s& want = lif.get<std::string>("spec.id") == lifs[1].lif_uuid ? lifs[1] : lifs[2];
        std::vector<std::string> want_keys;
        for (size_t i = 0; i < LIF_COUNTERS; i++) {
            if (!*k_counter_names[i]) continue;
            want_keys.push_back(key_of(k_counter_names[i]));
            EXPECT_EQ(lif.get<std::string>("statistics." + want_keys.back()), std::to_string(want.counters[i]));
        }
        EXPECT_EQ(keys(lif.get_child("statistics")), want_keys);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{lifs[1].lif_uuid, lifs[2].lif_uuid}));
}

// A card whose every record has status 11 keeps its object, its "lif" empty.
TEST_F(LifViewsCmd, StatisticsNoLifToShow) {
    emu::ctl(emu::fault(0, k_lif_metrics_get_msg, "status 11"));
    auto r = tarvok({"show", "lif", "statistics", "-j", "-c", uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    ptree doc = json(r.out);
    EXPECT_EQ(doc.get_child("nic").front().second.get<std::string>("lif"), "");
    auto t = tarvok({"show", "lif", "statistics", "-c", uuid(0)});
    EXPECT_EQ(t.status, 0) << t.err;
    EXPECT_EQ(t.out, "\n\n");
}

TEST_F(LifViewsCmd, RdmaGroups) {
    auto r = tarvok({"show", "lif", "statistics", "--rdma", "--json", "-c", uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    ptree doc = json(r.out);
    const ptree& lifs = doc.get_child("nic").front().second.get_child("lif");
    ASSERT_EQ(lifs.size(), 3u);
    for (const auto& [_, lif] : lifs) {
        EXPECT_EQ(keys(lif), (std::vector<std::string>{"spec", "requester_statistics", "responder_statistics"}));
        EXPECT_EQ(lif.get_child("requester_statistics").size(), 15u);
        EXPECT_EQ(lif.get_child("responder_statistics").size(), 15u);
    }
    // LIF 1 has RDMA: the emulator's values at its area + 0x300 (5 + 11k)
    // and + 0x380 (700 + 13k); a name of both groups has each group's value.
    const ptree& one = lifs.front().second;
    EXPECT_EQ(one.get<std::string>("spec.id"), k_lif_1);
    uint64_t k = 0;
    for (const auto& [key, v] : one.get_child("requester_statistics")) {
        EXPECT_EQ(v.get_value<std::string>(), std::to_string(5 + 11 * k++)) << key;
    }
    k = 0;
    for (const auto& [key, v] : one.get_child("responder_statistics")) {
        EXPECT_EQ(v.get_value<std::string>(), std::to_string(700 + 13 * k++)) << key;
    }
    EXPECT_EQ(one.get<std::string>("requester_statistics.rx_cqe_error"), "71");
    EXPECT_EQ(one.get<std::string>("responder_statistics.rx_cqe_error"), "739");
    EXPECT_EQ(one.get<std::string>("requester_statistics.tx_local_signal_invalid_error"), "159");
    EXPECT_EQ(one.get<std::string>("responder_statistics.tx_local_signal_invalid_error"), "882");

    auto t = tarvok({"show", "lif", "statistics", "--rdma", "-l", k_lif_1});
    EXPECT_EQ(t.status, 0) << t.err;
    // In text the groups' headings, the responder's after a blank line, and
    // the rule after the LIF.
    const std::string first = "\n" + head(0) + "Lif : " + k_lif_1 + "\n" + dashes(60) +
                              "  Requester error/debug statistics:\n" +
                              "    Rx packet sequence error                 : 5\n";
    EXPECT_EQ(t.out.rfind(first, 0), 0u) << t.out;
    EXPECT_NE(t.out.find("    Tx local signal invalid error            : 159\n\n  Responder error/debug statistics:\n"
                         "    Rx duplicate request                     : 700\n"),
              std::string::npos)
        << t.out;
    const std::string tail = "882\n\n" + dashes(85) + "\n";
    ASSERT_GE(t.out.size(), tail.size());
    EXPECT_EQ(t.out.substr(t.out.size() - tail.size()), tail);
}

// The inventory is taken on every run, before any card is asked: card 1's
// failing LIF walk stops a command about card 0 alone.
TEST_F(LifViewsCmd, InventoryFailureStopsFirst) {
    set(1, "lif_chain", "1,2,1");
    for (const char* rdma : {"", "--rdma"}) {
        SCOPED_TRACE(rdma);
        std::vector<std::string> words = {"show", "lif", "statistics", "-c", uuid(0)};
        if (*rdma) words.push_back(rdma);
        auto r = tarvok(words);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err,
                  prefix(1) + "ERROR - Failed to get lif information, LIF 1 comes twice in the card's LIF chain\n");
    }
    EXPECT_TRUE(sent(0, JVX_EP_LIF, k_lif_metrics_get_msg.opcode).empty());
}

// A failed card's text between the blank lines, the other card shown.
TEST_F(LifViewsCmd, StatisticsOneCardFails) {
    const std::vector<jvx_lif_stats_s> lifs = stats(0);
    emu::ctl(emu::fault(1, k_lif_metrics_get_msg, "status 5"));
    auto r = tarvok({"show", "lif", "statistics"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err.rfind(prefix(1) + "ERROR - ", 0), 0u) << r.err;
    EXPECT_EQ(r.out, "\n\n" + head(0) + lif_block(lifs[0]) + lif_block(lifs[1]) + lif_block(lifs[2]) + "\n");
}

// Without card flags the command's selection is the one the inventory would
// make: each card is read once, walked once by the inventory and asked for
// its counters. A card whose record cannot be read is reported and left out
// of both, the others shown.
TEST_F(LifViewsCmd, StatisticsEveryCardReadOnce) {
    const std::vector<jvx_lif_stats_s> lifs = stats(0);
    auto r = tarvok({"show", "lif", "statistics", "-j"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(json(r.out).get_child("nic").size(), 2u);
    for (int card : {0, 1}) {
        SCOPED_TRACE(card);
        // The selection's read and the FRU MAC read of the counters' call.
        EXPECT_EQ(sent(card, JVX_EP_DEVICE, k_device_info_get_msg.opcode).size(), 2u);
        EXPECT_EQ(sent(card, JVX_EP_LIF, k_lif_get_all_msg.opcode).size(), lifs.size());
        EXPECT_EQ(sent(card, JVX_EP_LIF, k_lif_metrics_get_msg.opcode).size(), lifs.size());
    }

    emu::ctl("log clear");
    emu::ctl(emu::fault(1, k_device_info_get_msg, "errno 5"));
    auto t = tarvok({"show", "lif", "statistics"});
    EXPECT_EQ(t.status, 255);
    EXPECT_NE(t.err.find("ERROR - Failed to get NIC " + cards[1].bdf + " information\n"), std::string::npos)
        << t.err;
    EXPECT_EQ(t.out, "\n" + head(0) + lif_block(lifs[0]) + lif_block(lifs[1]) + lif_block(lifs[2]) + "\n");
    EXPECT_TRUE(sent(1, JVX_EP_LIF, k_lif_get_all_msg.opcode).empty());
    EXPECT_TRUE(sent(1, JVX_EP_LIF, k_lif_metrics_get_msg.opcode).empty());
}

// Both cards late: the blank lines alone on stdout, no document.
TEST_F(LifViewsCmd, StatisticsEveryCardLate) {
    emu::ctl(emu::fault(-1, k_lif_metrics_get_msg, "noreply"));
    auto r = tarvok({"show", "lif", "statistics", "--json"}, {"TARVOK_CMD_TIMEOUT=1"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "\n\n");
    EXPECT_EQ(r.err.rfind(prefix(0) + "ERROR - ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(prefix(1) + "ERROR - "), std::string::npos) << r.err;
}

TEST_F(LifViewsCmd, PcieAfterUpdate) {
    ASSERT_EQ(tarvok({"update", "lif", "pcie", "--read-relaxed-ordering", "enable", "-c", uuid(0)}).status, 0);
    auto r = tarvok({"show", "lif", "pcie", "-c", uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::string want = "\n" + head(0);
    for (const std::string& lif : {k_lif_1, k_lif_2, k_lif_3}) {
        want += cardtest::fmt("  %-40s : %s\n", {"Lif", lif}) +
                cardtest::fmt("  %-40s : %s\n", {"PCIE Read Relaxed Ordering", "Enabled"}) +
                cardtest::fmt("  %-40s : %s\n", {"PCIE Write Relaxed Ordering", "Disabled"});
    }
    EXPECT_EQ(r.out, want + "\n");

    auto j = tarvok({"show", "lif", "pcie", "-j", "-l", k_lif_2});
    EXPECT_EQ(j.status, 0) << j.err;
    EXPECT_EQ(sent(0, JVX_EP_LIF, k_lif_pcie_ro_get_msg.opcode).size(), 4u);
    ptree doc = json(j.out);
    const ptree& lifs = doc.get_child("nic").front().second.get_child("lif");
    ASSERT_EQ(lifs.size(), 1u);
    const ptree& lif = lifs.front().second;
    EXPECT_EQ(keys(lif), (std::vector<std::string>{"id", "pcie"}));
    EXPECT_EQ(lif.get<std::string>("id"), k_lif_2);
    EXPECT_EQ(lif.get<std::string>("pcie.read_relaxed_ordering"), "enabled");
    EXPECT_EQ(lif.get<std::string>("pcie.write_relaxed_ordering"), "disabled");
}

// One card failing: its text after a line feed, then the document of the
// other; every card failing: no document.
TEST_F(LifViewsCmd, PcieDocumentOfTheGoodCards) {
    emu::ctl(emu::fault(1, k_lif_pcie_ro_get_msg, "status 5"));
    auto r = tarvok({"show", "lif", "pcie", "-j"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, prefix(1) + "ERROR - Failed to get lif pcie relaxed ordering, status : 5\n");
    ASSERT_EQ(r.out.substr(0, 3), "\n\n{") << r.out;
    ptree doc = json(r.out);
    ASSERT_EQ(doc.get_child("nic").size(), 1u);
    EXPECT_EQ(doc.get_child("nic").front().second.get<std::string>("id"), uuid(0));

    emu::ctl(emu::fault(0, k_lif_pcie_ro_get_msg, "status 5"));
    auto none = tarvok({"show", "lif", "pcie", "-j"});
    EXPECT_EQ(none.status, 255);
    EXPECT_EQ(none.out, "\n\n");
}

// Records all of status 11: in text the card's closing line alone, in JSON
// its object with an empty "lif".
TEST_F(LifViewsCmd, PcieNoLifToShow) {
    emu::ctl(emu::fault(0, k_lif_pcie_ro_get_msg, "status 11"));
    auto t = tarvok({"show", "lif", "pcie", "-c", uuid(0)});
    EXPECT_EQ(t.status, 0) << t.err;
    EXPECT_EQ(t.out, "\n\n");
    auto j = tarvok({"show", "lif", "pcie", "-c", uuid(0), "-j"});
    EXPECT_EQ(j.status, 0) << j.err;
    EXPECT_EQ(json(j.out).get_child("nic").front().second.get<std::string>("lif"), "");
}

}  // namespace
