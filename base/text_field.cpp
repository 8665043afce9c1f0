#include "base/text_field.h"

#include <algorithm>
#include <cstring>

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

// How many bytes at s[i] a terminal gets as they are: a printable ASCII
// byte, or a whole valid UTF-8 sequence of a code point past the C1 block
// (which 8-bit terminals read as controls: U+009B is CSI, U+009D OSC). 0
// for a byte to be shown as \xNN: a control byte (tab and line feed too,
// unless keep_lines), DEL, a C1 code point's bytes, a byte of no valid
// sequence.
size_t text_kept_len(std::string_view s, size_t i, bool keep_lines) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) return (c >= 0x20 && c != 0x7f) || (keep_lines && (c == '\n' || c == '\t')) ? 1 : 0;
    const size_t len = utf8_seq_len(s, i);
    // U+0080-U+009F: 0xc2 followed by 0x80-0x9f.
    if (len == 2 && c == 0xc2 && static_cast<unsigned char>(s[i + 1]) < 0xa0) return 0;
    return len;
}

}  // namespace

bool text_is_safe(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const size_t len = text_kept_len(s, i, false);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

std::string text_safe(std::string_view s) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const size_t len = text_kept_len(s, i, false);
        if (len > 0) {
            out.append(s, i, len);
            i += len;
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(s[i++]);
        out += "\\x";
        out += hex[c >> 4];
        out += hex[c & 0xf];
    }
    return out;
}

void text_safe_lines_write(std::string_view s, FILE* out) {
    static const char hex[] = "0123456789abcdef";
    char buf[16384];
    size_t n = 0;
    for (size_t i = 0; i < s.size();) {
        // Room for one escape or one sequence before the buffer is full.
        if (n + 4 > sizeof(buf)) {
            fwrite(buf, 1, n, out);
            n = 0;
        }
        const size_t len = text_kept_len(s, i, true);
        if (len > 0) {
            memcpy(buf + n, s.data() + i, len);
            n += len;
            i += len;
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(s[i++]);
        buf[n++] = '\\';
        buf[n++] = 'x';
        buf[n++] = hex[c >> 4];
        buf[n++] = hex[c & 0xf];
    }
    fwrite(buf, 1, n, out);
}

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
