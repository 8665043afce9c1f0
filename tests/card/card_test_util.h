// Fixture of the card view tests: a fresh emulator with two cards, tarvok
// run against it, and the texts every per-card line begins with.
#pragma once

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/api/api_test_util.h"
#include "tests/support/emu_ctl.h"
#include "tests/support/run.h"

namespace cardtest {

class CardCmd : public ::testing::Test {
  protected:
    void SetUp() override {
        emu::reset();
        cards = emu::cards();
        ASSERT_EQ(cards.size(), card_count);
    }

    testsupport::run_result tarvok(std::vector<std::string> args, const std::vector<std::string>& env = {},
                                   const std::string& input = "") {
        args.insert(args.begin(), testsupport::built("tarvok"));
        return testsupport::run(args, env, input);
    }
    std::string uuid(int i) const { return apitest::card_uuid(cards[i].serial); }
    std::string prefix(int i) const { return "NIC " + uuid(i) + " (" + cards[i].bdf + ") : "; }
    void set(int card, const std::string& key, const std::string& value) {
        emu::ctl({"set", std::to_string(card), key, value});
    }
    // The payloads (hex) of the requests the card got with this endpoint and
    // opcode, in order.
    static std::vector<std::string> sent(int card, uint32_t endpoint, uint32_t opcode) {
        char head[48];
        snprintf(head, sizeof(head), " ep=%u op=0x%x ", endpoint, opcode);
        std::vector<std::string> out;
        std::istringstream log(emu::ctl({"log", std::to_string(card)}));
        for (std::string line; std::getline(log, line);) {
            if (line.find(head) != std::string::npos) out.push_back(line.substr(line.find("data=") + 5));
        }
        return out;
    }

    size_t card_count = 2;  // the emulated cards a test binary runs with
    std::vector<emu::card_info> cards;
};

inline std::string dashes(int n) { return std::string(n, '-') + "\n"; }

inline std::string fmt(const char* f, const std::vector<std::string>& v) {
    char buf[512];
    switch (v.size()) {
        case 2: snprintf(buf, sizeof(buf), f, v[0].c_str(), v[1].c_str()); break;
        case 3: snprintf(buf, sizeof(buf), f, v[0].c_str(), v[1].c_str(), v[2].c_str()); break;
        case 4: snprintf(buf, sizeof(buf), f, v[0].c_str(), v[1].c_str(), v[2].c_str(), v[3].c_str()); break;
        default: snprintf(buf, sizeof(buf), f, v[0].c_str(), v[1].c_str(), v[2].c_str(), v[3].c_str(), v[4].c_str());
    }
    return buf;
}

// Pattern match for texts with clock readings in them: '#' is one digit, '*'
// any run of characters within a line; everything else stands for itself.
inline bool like(const char* text, const char* pat) {
    for (; *pat; pat++, text++) {
        if (*pat == '*') {
            for (const char* t = text;; t++) {
                if (like(t, pat + 1)) return true;
                if (!*t || *t == '\n') return false;
            }
        }
        if (!*text || (*pat == '#' ? !isdigit(static_cast<unsigned char>(*text)) : *pat != *text)) return false;
    }
    return !*text;
}
inline bool like(const std::string& text, const std::string& pat) { return like(text.c_str(), pat.c_str()); }

}  // namespace cardtest
