#include "base/text_field.h"

#include <algorithm>

std::string text_safe(std::string_view s) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(s.size());
    for (const char ch : s) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7f) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 0xf];
        } else {
            out += ch;
        }
    }
    return out;
}

void text_safe_lines_write(std::string_view s, FILE* out) {
    static const char hex[] = "0123456789abcdef";
    char buf[16384];
    size_t n = 0;
    for (const char ch : s) {
        // Room for one escape before the buffer is full.
        if (n + 4 > sizeof(buf)) {
            fwrite(buf, 1, n, out);
            n = 0;
        }
        const unsigned char c = static_cast<unsigned char>(ch);
        if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7f) {
            buf[n++] = '\\';
            buf[n++] = 'x';
            buf[n++] = hex[c >> 4];
            buf[n++] = hex[c & 0xf];
        } else {
            buf[n++] = ch;
        }
    }
    fwrite(buf, 1, n, out);
}

bool text_ascii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

namespace {

// Length of the valid UTF-8 sequence at s[i], or 0 when the byte there does
// not begin one (a stray continuation byte, an overlong form, a surrogate, a
// code point past U+10FFFF, a sequence cut short).
size_t utf8_seq_len(std::string_view s, size_t i) {
    const auto at = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = at(i);
    if (c < 0x80) return 1;
    size_t len;
    unsigned char lo = 0x80, hi = 0xbf;  // bounds of the second byte
    if (c >= 0xc2 && c <= 0xdf) {
        len = 2;
    } else if (c >= 0xe0 && c <= 0xef) {
        len = 3;
        if (c == 0xe0) lo = 0xa0;
        if (c == 0xed) hi = 0x9f;
    } else if (c >= 0xf0 && c <= 0xf4) {
        len = 4;
        if (c == 0xf0) lo = 0x90;
        if (c == 0xf4) hi = 0x8f;
    } else {
        return 0;
    }
    if (i + len > s.size() || at(i + 1) < lo || at(i + 1) > hi) return 0;
    for (size_t k = 2; k < len; k++) {
        if (at(i + k) < 0x80 || at(i + k) > 0xbf) return 0;
    }
    return len;
}

}  // namespace

std::string json_utf8(std::string_view s) {
    // Most texts are plain ASCII: taken whole.
    if (text_ascii(s)) return std::string(s);
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const size_t len = utf8_seq_len(s, i);
        if (len == 0) {
            out += "\xEF\xBF\xBD";  // U+FFFD, one per byte that fits nowhere
            i++;
            continue;
        }
        out.append(s, i, len);
        i += len;
    }
    return out;
}
