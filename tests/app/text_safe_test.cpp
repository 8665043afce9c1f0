// Card text on a terminal (base/text_field.h): every byte a terminal could
// take for a control, 7-bit or 8-bit, raw or UTF-8 encoded, and every byte
// that is not part of valid UTF-8 is shown as \xNN; valid UTF-8 text stays
// as it is.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "base/text_field.h"

namespace {

struct escape_case_s {
    const char* name;
    std::string in;
    std::string want;  // text_safe
};

const escape_case_s k_cases[] = {
    {"plain", "plain text", "plain text"},
    {"C0 and ESC", std::string("a\x01\x1b[2J\0z", 8), "a\\x01\\x1b[2J\\x00z"},
    {"tab and line feed", "a\tb\nc\r", "a\\x09b\\x0ac\\x0d"},
    {"DEL", "a\x7f", "a\\x7f"},
    {"C1 raw: CSI, OSC, first, last", "\x9b" "31m\x9d" "0;x\x80\x9f", "\\x9b31m\\x9d0;x\\x80\\x9f"},
    {"C1 UTF-8 encoded: CSI, OSC, first, last", "\xc2\x9b" "31m\xc2\x9d\xc2\x80\xc2\x9f",
     "\\xc2\\x9b31m\\xc2\\x9d\\xc2\\x80\\xc2\\x9f"},
    {"first code point past C1 (no-break space)", "a\xc2\xa0" "b", "a\xc2\xa0" "b"},
    {"valid multi-byte kept whole", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xef\xbf\xbd",
     "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xef\xbf\xbd"},
    {"highest code point", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
    {"bytes never in UTF-8", "\xff\xfe\xc0\xc1\xf5", "\\xff\\xfe\\xc0\\xc1\\xf5"},
    {"continuation byte alone", "a\xa0z", "a\\xa0z"},
    {"overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
    {"overlong three bytes", "\xe0\x80\xaf", "\\xe0\\x80\\xaf"},
    {"overlong C1 (CSI in three bytes)", "\xe0\x82\x9b", "\\xe0\\x82\\x9b"},
    {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
    {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
    {"cut short at the end", "a\xe2\x82", "a\\xe2\\x82"},
    {"cut short before a letter", "\xe2\x82z", "\\xe2\\x82z"},
    {"cut short before a control", "\xc2\x1b", "\\xc2\\x1b"},
    {"lead byte alone at the end", "\xc2", "\\xc2"},
    {"four-byte cut short", "\xf0\x9f\x98", "\\xf0\\x9f\\x98"},
};

TEST(TextSafe, EscapesEveryControlAndInvalidByte) {
    for (const auto& c : k_cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text_safe(c.in), c.want);
        EXPECT_EQ(text_is_safe(c.in), c.in == c.want);
    }
}

// What text_safe_lines_write puts on a stream.
std::string lines_written(const std::string& in) {
    char* buf = nullptr;
    size_t len = 0;
    FILE* f = open_memstream(&buf, &len);
    text_safe_lines_write(in, f);
    fclose(f);
    std::string out(buf, len);
    free(buf);
    return out;
}

// The many-line writer escapes as text_safe does but keeps line feed and
// tab; a sequence at its buffer's edge stays whole, an escape is never cut.
TEST(TextSafe, LinesKeepLineFeedAndTab) {
    for (const auto& c : k_cases) {
        SCOPED_TRACE(c.name);
        std::string want = c.want;
        for (const auto& [esc, raw] : {std::pair<std::string, std::string>{"\\x09", "\t"}, {"\\x0a", "\n"}}) {
            for (size_t at; (at = want.find(esc)) != std::string::npos;) want.replace(at, esc.size(), raw);
        }
        EXPECT_EQ(lines_written(c.in), want);
    }
    for (size_t pad = 16370; pad < 16390; pad++) {
        SCOPED_TRACE(pad);
        const std::string in = std::string(pad, 'x') + "\xf0\x9f\x98\x80\x9b\n\xc2\x9d" + std::string(pad, 'y');
        EXPECT_EQ(lines_written(in),
                  std::string(pad, 'x') + "\xf0\x9f\x98\x80\\x9b\n\\xc2\\x9d" + std::string(pad, 'y'));
    }
}

}  // namespace
