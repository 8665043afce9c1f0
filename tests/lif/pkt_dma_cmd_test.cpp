// show lif packet-dma-address and update lif packet-dma-address as run: the
// checks both make, in their order, with the help only where it belongs; the
// show's block and JSON document; the update, which changes nothing.
#include <sstream>
#include <string>
#include <vector>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include "api/jvx_lif.h"
#include "cardmsg/jvx_lif_msg.h"
#include "tests/card/card_test_util.h"

namespace {

using boost::property_tree::ptree;
using cardtest::CardCmd;

// Card 0's RDMA LIF, its LIF without RDMA, and a LIF no card has.
const std::string k_lif = "01000070-0100-0000-4242-0a0b0c0d0e0f";
// Its last six bytes match neither MAC that SetUp gives the two cards (0e:0f and 0e:10), while
// k_lif and k_lif_plain end in card 0's, so the lookup finds no card for it.
const std::string k_lif_plain = "02000070-0100-0000-4242-0a0b0c0d0e0f";
const std::string k_lif_none = "01000070-0100-0000-4242-0a0b0c0d0eff";

// Gives both cards fixed MACs and empties the emulator log before each test, so that lif_requests
// counts only what the test's own commands send.
class PktDmaCmd : public CardCmd {
  protected:
    void SetUp() override {
        CardCmd::SetUp();
        set(0, "mac", "0a:0b:0c:0d:0e:0f");
        set(1, "mac", "0a:0b:0c:0d:0e:10");
        // Runs after both MACs are set, so requests made during setup never count toward
        // lif_requests.
        emu::ctl("log clear");
    }
    // Every LIF service request either card got.
    static size_t lif_requests() {
        // Reads the whole log rather than one card's, so a request to either card counts.
        std::istringstream log(emu::ctl(std::string("log")));
        size_t n = 0;
        // The spaces around ep=18 keep a longer endpoint number from matching; each matching line
        // adds one through the bool-to-size_t conversion.
        for (std::string line; std::getline(log, line);) n += line.find(" ep=18 ") != std::string::npos;
        return n;
    }
    // Sets the card's adjustment through the library call instead of the command, because the
    // update command itself changes nothing (see UpdateChangesNothing).
    void adjust_set(uint32_t qid, int32_t bytes) const {
        jvx_lif_pkt_dma_addr_adjustment_upd_req_s req{{uuid(0), cards[0].bdf}, k_lif, qid, bytes};
        jvx_lif_pkt_dma_addr_adjustment_upd_rsp_s rsp;
        // A failed ASSERT leaves only this helper; the calling test goes on with whatever value
        // the card held.
        ASSERT_EQ(jvx_lif_pkt_dma_addr_adjustment_update(&req, &rsp), JVX_STATUS_OK) << rsp.error;
        // Clears the log again so the set request is not counted by the test that follows.
        emu::ctl("log clear");
    }
    // Pads the label to 40 columns: kv("  Queue-id", "5") gives "  Queue-id", 30 spaces, then " :
    // 5\n".
    static std::string kv(const std::string& label, const std::string& value) {
        return cardtest::fmt("%-40s : %s\n", {label, value});
    }
};

// Each case breaks one rule, or none in the last case, and expects exit 255, exactly that stderr,
// and the help on stdout only where help is set.
TEST_F(PktDmaCmd, ChecksInOrder) {
    const std::string show_help = "Show LIF packet DMA address information\n\nUsage:\n";
    const std::string update_help = "Update LIF packet DMA address information\n\nUsage:\n";
    const std::string not_applicable = "ERROR - \"--card\" and \"--bdf\" flags are not applicable\n";
    const std::string one_uuid = "ERROR - Invalid UUID, specify only one valid lif UUID only\n";
    struct {
        std::vector<std::string> words;
        std::string err;
        bool help;
    } cases[] = {
        {{"show", "--lif", k_lif, "-q", "5", "-c", uuid(0)}, not_applicable, false},
        {{"show", "-q", "5", "-b", cards[0].bdf}, not_applicable, false},
        {{"show", "-q", "5"}, "ERROR - \"--lif\" is mandatory flag\n", true},
        {{"show", "--lif", k_lif + "," + k_lif, "-q", "5"}, one_uuid, false},
        {{"show", "--lif", "x", "-q", "5"}, one_uuid, false},
        {{"show", "--lif", k_lif}, "ERROR - \"--qid\" is mandatory flag\n", true},
        {{"show", "--lif", k_lif_none, "-q", "5"}, "ERROR - Failed to find lif " + k_lif_none + "\n", false},
        {{"update", "--lif", k_lif, "-q", "5", "-a", "8", "-c", uuid(0)}, not_applicable, false},
        {{"update", "-q", "5", "-a", "8"}, "ERROR - \"--lif\" is mandatory flag\n", true},
        {{"update", "--lif", k_lif + ",", "-q", "5", "-a", "8"}, one_uuid, false},
        {{"update", "--lif", k_lif, "-a", "8"}, "ERROR - \"--qid\" is mandatory flag\n", true},
        {{"update", "--lif", k_lif, "-q", "5"}, "ERROR - \"--adjust\" is mandatory flag\n", true},
        // The adjustment's default is "not given", typed or not.
        {{"update", "--lif", k_lif, "-q", "5", "-a", "2147483647"}, "ERROR - \"--adjust\" is mandatory flag\n", true},
        {{"update", "--lif", k_lif_none, "-q", "5", "-a", "8"}, "ERROR - Failed to find lif " + k_lif_none + "\n",
         false},
        // Every check passed: the help alone.
        {{"update", "--lif", k_lif, "-q", "5", "--adjust=-8"}, "", true},
    };
    // Builds the full command line from the case: {"show", "-q", "5"} becomes show lif
    // packet-dma-address -q 5.
    for (const auto& k : cases) {
        std::vector<std::string> words = {k.words[0], "lif", "packet-dma-address"};
        words.insert(words.end(), k.words.begin() + 1, k.words.end());
        SCOPED_TRACE(testing::PrintToString(words));
        auto r = tarvok(words);
        // Even the last case, which passes every check, exits 255.
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, k.err);
        if (k.help) {
            // rfind(x, 0) == 0 is a prefix test, so only the help's opening lines are compared.
            EXPECT_EQ(r.out.rfind(k.words[0] == "show" ? show_help : update_help, 0), 0u) << r.out;
        } else {
            EXPECT_EQ(r.out, "");
        }
    }
    // Across all cases, the k_lif_none lookups included, neither card got a single LIF service
    // request.
    EXPECT_EQ(lif_requests(), 0u);
}

// The card's value as it holds it, a negative one with its sign.
TEST_F(PktDmaCmd, ShowBlockAndDocument) {
    // Leaves the log empty, so the counts below see only the show.
    adjust_set(5, -8);
    auto r = tarvok({"show", "lif", "packet-dma-address", "--lif", k_lif, "-q", "5"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "\nNIC : " + uuid(0) + " (" + cards[0].bdf + ")\n\n" + kv("LIf id", k_lif) +
                         kv("  Queue-id", "5") + kv("  No. of bytes to adjust", "-8") + "\n");
    // One adjust-get to card 0 and one LIF request overall, so card 1 is never asked.
    EXPECT_EQ(sent(0, JVX_EP_LIF, k_pkt_dma_adjust_get_msg.opcode).size(), 1u);
    EXPECT_EQ(lif_requests(), 1u);

    auto j = tarvok({"show", "lif", "packet-dma-address", "--lif", k_lif, "-q", "5", "-j"});
    EXPECT_EQ(j.status, 0) << j.err;
    // ASSERT because read_json below throws on text that is not JSON.
    ASSERT_EQ(j.out.substr(0, 2), "\n{") << j.out;
    EXPECT_EQ(j.out.substr(j.out.size() - 3), "}\n\n");
    // Every value is a string.
    EXPECT_NE(j.out.find("\"qid\": \"5\""), std::string::npos) << j.out;
    EXPECT_NE(j.out.find("\"number_of_bytes_to_adjust\": \"-8\""), std::string::npos) << j.out;
    std::istringstream in(j.out);
    ptree doc;
    boost::property_tree::read_json(in, doc);
    // A ptree holds array elements as children with empty keys, so front().second is the first
    // card object.
    ASSERT_EQ(doc.get_child("nic").size(), 1u);
    const ptree& card = doc.get_child("nic").front().second;
    std::vector<std::string> keys;
    for (const auto& kv : card) keys.push_back(kv.first);
    // Compares keys in order: "id" comes before "lif".
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "lif"}));
    EXPECT_EQ(card.get<std::string>("id"), uuid(0));
    ASSERT_EQ(card.get_child("lif").size(), 1u);
    const ptree& lif = card.get_child("lif").front().second;
    keys.clear();
    for (const auto& kv : lif) keys.push_back(kv.first);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "packet_dma_address"}));
    EXPECT_EQ(lif.get<std::string>("id"), k_lif);
    EXPECT_EQ(lif.get<std::string>("packet_dma_address.qid"), "5");
    EXPECT_EQ(lif.get<std::string>("packet_dma_address.number_of_bytes_to_adjust"), "-8");
}

// The card refuses (a LIF without RDMA has no such queue): its text between
// the blank lines, no block and no document.
TEST_F(PktDmaCmd, ShowRefusedByTheCard) {
    // The empty string adds no flag, so the text form runs first and the JSON form second.
    for (const char* json : {"", "-j"}) {
        SCOPED_TRACE(json);
        std::vector<std::string> words = {"show", "lif", "packet-dma-address", "--lif", k_lif_plain, "-q", "1"};
        if (*json) words.push_back(json);
        auto r = tarvok(words);
        EXPECT_EQ(r.status, 255);
        // Stdout holds only the two line feeds that surround a block.
        EXPECT_EQ(r.out, "\n\n");
        EXPECT_EQ(r.err.rfind(prefix(0) + "ERROR - ", 0), 0u) << r.err;
        // The error is exactly one line: its only line feed is the last character.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    }
}

// The update finds the LIF's card, then shows its help: the card's value
// stays as it was.
TEST_F(PktDmaCmd, UpdateChangesNothing) {
    // A value other than 8, so an update that did apply would show up in the later show.
    adjust_set(5, 64);
    auto r = tarvok({"update", "lif", "packet-dma-address", "--lif", k_lif, "-q", "5", "-a", "8"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind("Update LIF packet DMA address information\n\nUsage:\n", 0), 0u) << r.out;
    // No LIF request at all, so the card could not have received the 8.
    EXPECT_EQ(lif_requests(), 0u);
    auto s = tarvok({"show", "lif", "packet-dma-address", "--lif", k_lif, "-q", "5"});
    EXPECT_NE(s.out.find(kv("  No. of bytes to adjust", "64")), std::string::npos) << s.out;
}

}  // namespace
