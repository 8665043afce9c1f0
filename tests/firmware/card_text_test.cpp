// A card sending 8-bit controls and bytes that are not UTF-8, as the views
// that showed them raw print them: every such byte as \xNN, valid UTF-8 text
// as it came, nothing from 0x80 to 0x9f outside a valid sequence on the
// terminal.
#include "tests/card/card_test_util.h"

namespace {

using cardtest::fmt;

// CSI and OSC raw, the same two UTF-8 encoded, a byte that is never UTF-8,
// and text that is.
const std::string k_garbage = "\x9b" "2J\x9d" "0;t\xc2\x9b" "1m\xff" "caf\xc3\xa9";
const std::string k_shown = "\\x9b2J\\x9d0;t\\xc2\\x9b1m\\xff" "caf\xc3\xa9";

// Whether a byte from 0x80 to 0x9f stands outside a valid UTF-8 sequence:
// every sequence here is the two bytes of "é".
bool raw_c1(const std::string& out) {
    std::string rest = out;
    for (size_t at; (at = rest.find("\xc3\xa9")) != std::string::npos;) rest.erase(at, 2);
    for (unsigned char c : rest) {
        if (c >= 0x80 && c <= 0x9f) return true;
    }
    return false;
}

class CardText : public cardtest::CardCmd {};

TEST_F(CardText, ViewsShowEightBitControlsEscaped) {
    set(0, "product_name", k_garbage);
    set(0, "secure_boot", "1");
    set(0, "secure_bl31_version", k_garbage);
    set(0, "mac", "0a:0b:0c:0d:0e:0f");
    set(0, "lif", "0x105 type=6 name=" + k_garbage + " mac=02:00:00:00:01:05 mtu=2048 admin=2");
    struct {
        std::vector<std::string> args;
        std::string shown;
    } cases[] = {
        {{"show", "card", "-d", "-c", uuid(0)}, fmt("%-30s : %s\n", {"Product name", k_shown})},
        {{"show", "version", "firmware", "internal", "secure-boot", "-c", uuid(0)},
         fmt("  %-36s : %s\n", {"Version", k_shown})},
        {{"show", "lif", "-d", "--lif", "05010070-0100-0000-4242-0a0b0c0d0e0f"},
         fmt("  %-40s : %s\n", {"Name", k_shown})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1]);
        auto r = tarvok(c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(c.shown), std::string::npos) << r.out;
        EXPECT_FALSE(raw_c1(r.out)) << r.out;
        EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
    }
}

}  // namespace
