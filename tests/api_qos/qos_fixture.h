// The fixture of the port and QoS API tests: a fresh emulator, card 0's
// handle and port UUIDs, and what the card was sent.
#pragma once

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/jvx_card_handle.h"
#include "tests/api/api_test_util.h"
#include "tests/support/emu_ctl.h"

namespace qostest {

// The emulator's ports: eth1/1, eth1/2, ...
constexpr uint32_t ETH1_1 = 0x11010000;
constexpr uint32_t ETH1_2 = 0x11020000;

class QosApi : public ::testing::Test {
  protected:
    void SetUp() override {
        emu::reset();
        cards = emu::cards();
        ASSERT_EQ(cards.size(), 2u);
        handle = {apitest::card_uuid(cards[0].serial), cards[0].bdf};
    }

    // Port UUID of card i's port: its FRU MAC (emulator default
    // 02:4b:56:a0:<i+1>:00), 4242-4242-0000 and the ifindex.
    static std::string port_uuid(uint32_t ifindex, int card = 0) {
        char b[40];
        snprintf(b, sizeof(b), "024b56a0-%02x00-4242-4242-0000%08x", card + 1, ifindex);
        return b;
    }

    std::string prefix() const { return "NIC " + handle.uuid + " (" + handle.bdf + ") : "; }

    // The requests card 0 received on an endpoint, one "op=0x... data=..." per line.
    static std::vector<std::string> sent(uint32_t endpoint) {
        std::vector<std::string> out;
        std::istringstream log(emu::ctl("log 0"));
        const std::string ep = " ep=" + std::to_string(endpoint) + " ";
        for (std::string line; std::getline(log, line);) {
            size_t at = line.find(ep);
            if (at == std::string::npos) continue;
            std::string op = line.substr(at + ep.size(), line.find(' ', at + ep.size()) - at - ep.size());
            out.push_back(op + " " + line.substr(line.find("data=")));
        }
        return out;
    }

    // How many requests with this opcode card 0 received on the QoS service.
    static int qos_sent(uint32_t opcode) {
        char op[24];
        snprintf(op, sizeof(op), "op=0x%x ", opcode);
        int n = 0;
        for (const auto& l : sent(21)) n += l.rfind(op, 0) == 0;
        return n;
    }

    static bool nothing_sent() { return emu::ctl("log 0").empty(); }

    std::vector<emu::card_info> cards;
    jvx_card_handle_s handle;
};

}  // namespace qostest
