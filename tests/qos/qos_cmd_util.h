// Fixture of the QoS command tests: the card view fixture (tarvok against a
// fresh emulator with two cards of two ports) and the cards' port UUIDs, the
// requests a card got on its QoS service, and reading JSON output.
#pragma once

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include "cardmsg/jvx_qos_msg.h"
#include "tests/card/card_test_util.h"

namespace qostest {

// The emulator's ports eth1/1 and eth1/2.
constexpr uint32_t ETH1_1 = 0x11010000;
constexpr uint32_t ETH1_2 = 0x11020000;

class QosCmd : public cardtest::CardCmd {
  protected:
    // Port n (1 or 2) of card i: its FRU MAC, 4242-4242-0000 and the ifindex.
    static std::string port(int card, int n) {
        char b[40];
        snprintf(b, sizeof(b), "024b56a0-%02x00-4242-4242-0000%08x", card + 1, n == 1 ? ETH1_1 : ETH1_2);
        return b;
    }
    jvx_card_handle_s handle(int i) const { return {uuid(i), cards[i].bdf}; }
    // The QoS requests card i got with this opcode (payloads in hex).
    static std::vector<std::string> qos_sent(int card, uint32_t opcode) { return sent(card, JVX_EP_QOS, opcode); }
    // Every QoS request card i got.
    static size_t qos_requests(int card) {
        size_t n = 0;
        std::istringstream log(emu::ctl({"log", std::to_string(card)}));
        for (std::string line; std::getline(log, line);) n += line.find(" ep=21 ") != std::string::npos;
        return n;
    }
    // "NIC  : <uuid> (<bdf>)\n\n" and the like: the texts with @U1@, @B1@,
    // @P1@, @P2@ (card 0) and @U2@ ... (card 1) filled in.
    std::string fill(std::string text) const {
        for (int i = 0; i < 2; i++) {
            const std::string n = std::to_string(i + 1);
            replace_all(&text, "@U" + n + "@", uuid(i));
            replace_all(&text, "@B" + n + "@", cards[i].bdf);
            replace_all(&text, "@P" + n + "@", port(0, i + 1));
        }
        return text;
    }
    std::string golden(const std::string& name) const {
        std::ifstream in(testsupport::source_dir() + "/tests/qos/golden/" + name);
        std::stringstream text;
        text << in.rdbuf();
        return fill(text.str());
    }
    static boost::property_tree::ptree json(const std::string& out) {
        boost::property_tree::ptree doc;
        std::istringstream in(out);
        boost::property_tree::read_json(in, doc);
        return doc;
    }

  private:
    static void replace_all(std::string* text, const std::string& from, const std::string& to) {
        for (size_t at = text->find(from); at != std::string::npos; at = text->find(from, at + to.size())) {
            text->replace(at, from.size(), to);
        }
    }
};

// The children of a JSON array, in order.
inline std::vector<boost::property_tree::ptree> items(const boost::property_tree::ptree& array) {
    std::vector<boost::property_tree::ptree> out;
    for (const auto& [key, child] : array) out.push_back(child);
    return out;
}

}  // namespace qostest
