// Fixture of the card-service API tests: a fresh emulator, handles of its
// cards, and the requests the card saw.
#pragma once

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/jvx_card_handle.h"
#include "tests/api/api_test_util.h"
#include "tests/support/emu_ctl.h"

namespace svctest {

// One request as the emulator logged it.
struct logged_s {
    uint32_t ep = 0;
    uint32_t op = 0;
    uint32_t tag = 0;  // the driver numbers a channel's requests from 0
    size_t len = 0;
    std::string data;  // hexadecimal
};

class SvcApi : public ::testing::Test {
  protected:
    void SetUp() override {
        emu::reset();
        cards = emu::cards();
        ASSERT_EQ(cards.size(), 2u);
    }

    jvx_card_handle_s handle(int i = 0) const { return {apitest::card_uuid(cards[i].serial), cards[i].bdf}; }
    // The per-card prefix of the API's error texts.
    std::string prefix(int i = 0) const {
        return "NIC " + apitest::card_uuid(cards[i].serial) + " (" + cards[i].bdf + ") : ";
    }
    void set(int card, const std::string& key, const std::string& value) {
        emu::ctl({"set", std::to_string(card), key, value});
    }

    // The requests card i received on one endpoint and opcode, in order.
    std::vector<logged_s> requests(int card, uint32_t ep, uint32_t op) const {
        std::vector<logged_s> out;
        std::istringstream in(emu::ctl("log " + std::to_string(card)));
        std::string line;
        while (std::getline(in, line)) {
            logged_s r;
            char data[4096] = {};
            if (sscanf(line.c_str(), "card=%*d %*s ep=%u op=%x scope=%*u tag=%u len=%zu data=%4095s", &r.ep, &r.op,
                       &r.tag, &r.len, data) < 4) {
                continue;
            }
            r.data = data;
            if (r.ep == ep && r.op == op) out.push_back(r);
        }
        return out;
    }

    std::vector<emu::card_info> cards;
};

// Little-endian hexadecimal of an integer, as the request log shows it.
inline std::string le_hex(uint64_t v, size_t bytes) {
    std::string s;
    char b[3];
    for (size_t i = 0; i < bytes; i++) {
        snprintf(b, sizeof(b), "%02x", static_cast<unsigned>((v >> (8 * i)) & 0xff));
        s += b;
    }
    return s;
}

// The little-endian integer of n bytes at byte offset off of a logged request.
inline uint64_t le_value(const std::string& hex, size_t off, size_t n) {
    uint64_t v = 0;
    for (size_t i = n; i-- > 0;) v = v << 8 | std::stoul(hex.substr(2 * (off + i), 2), nullptr, 16);
    return v;
}

}  // namespace svctest
