/*
 * Two JSON readers share this file. The first is a strict validator that walks the grammar by
 * recursive descent and builds nothing; it sits behind fw_json_one_object. The second is
 * fw_json_view_s: parse turns one compact text into a flat vector of nodes, where node 0 is the
 * root and each node holds its byte span, its decoded string, its children and its member names.
 * ask then walks those nodes one key step at a time. The view reads numbers loosely and keeps
 * their raw spelling, while the validator checks every byte.
 */
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_json_view.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// Deeper than any manifest; the processor's own output is never this deep
// for a file the engine writes, and recursion stays bounded.
constexpr int k_max_depth = 256;

// Encodes cp as 1 to 4 UTF-8 bytes, chosen by its range. For U+00E9, the bytes are
// 0xc0|(0xe9>>6)=0xc3 and 0x80|(0xe9&0x3f)=0xa9. Callers pass at most U+10FFFF: a combined
// surrogate pair peaks at 0x10000+(0x3ff<<10)+0x3ff.
void utf8_put(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xc0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xe0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    }
}

// Reads exactly four hex digits starting at pos; "00e9" gives 0xe9. It returns false when fewer
// than four bytes remain or any byte is not hex, and v is then partly built. (c | 0x20)
// lower-cases a letter before the subtraction.
bool hex4(std::string_view s, size_t pos, uint32_t& v) {
    if (pos + 4 > s.size()) return false;
    v = 0;
    for (size_t i = pos; i < pos + 4; i++) {
        const char c = s[i];
        if (!isxdigit(static_cast<unsigned char>(c))) return false;
        v = v * 16 + static_cast<uint32_t>(isdigit(static_cast<unsigned char>(c)) ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    return true;
}

// The key grammar's plain member names: a letter or underscore first, then letters, digits or
// underscores.
bool is_name_start(char c) { return isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool is_name_char(char c) { return isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The strict grammar over a text, by recursive descent (depth-bounded).
class json_strict_s {
  public:
    explicit json_strict_s(std::string_view s) : s_(s) {}

    // Succeeds only when the first non-blank byte is '{', that value parses, and nothing but
    // blanks follows. max_depth is the number of container levels allowed, so max_depth 0 refuses
    // every object.
    bool one_object(int max_depth) {
        blanks();
        if (at_ != s_.size() && s_[at_] == '{' && value(max_depth)) {
            blanks();
            return at_ == s_.size();
        }
        return false;
    }

  private:
    // Only JSON's four whitespace bytes count; a form feed or vertical tab ends the run.
    void blanks() {
        while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\n' || s_[at_] == '\r')) at_++;
    }
    bool eat(char c) {
        if (at_ >= s_.size() || s_[at_] != c) return false;
        at_++;
        return true;
    }
    bool digits() {
        const size_t from = at_;
        while (at_ < s_.size() && isdigit(static_cast<unsigned char>(s_[at_]))) at_++;
        return at_ > from;
    }
    // JSON's number grammar: an optional minus, then a lone 0 or digits without a leading zero
    // ("01" fails), an optional fraction with at least one digit ("1." fails), and an optional
    // exponent with an optional sign. A bare "-" fails in digits().
    bool number() {
        eat('-');
        if (eat('0')) {
            if (at_ < s_.size() && isdigit(static_cast<unsigned char>(s_[at_]))) return false;
        } else if (!digits()) {
            return false;
        }
        if (eat('.') && !digits()) return false;
        if (at_ < s_.size() && (s_[at_] == 'e' || s_[at_] == 'E')) {
            at_++;
            if (!eat('+')) eat('-');
            if (!digits()) return false;
        }
        return true;
    }
    // One UTF-8 sequence, shortest form, no surrogate, at most U+10FFFF.
    bool utf8() {
        const auto b = [&](size_t i) { return static_cast<unsigned char>(s_[i]); };
        const unsigned char c = b(at_);
        size_t len;
        uint32_t cp;
        if (c < 0x80) {
            at_++;
            return true;
        } else if (c >= 0xc2 && c <= 0xdf) {
            len = 2, cp = c & 0x1f;
        } else if (c >= 0xe0 && c <= 0xef) {
            len = 3, cp = c & 0x0f;
        } else if (c >= 0xf0 && c <= 0xf4) {
            len = 4, cp = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut short by the end of the text is refused instead of being read past the
        // end.
        if (at_ + len > s_.size()) return false;
        for (size_t i = 1; i < len; i++) {
            if ((b(at_ + i) & 0xc0) != 0x80) return false;
            cp = cp << 6 | (b(at_ + i) & 0x3f);
        }
        // This catches the overlong and out-of-range forms the lead byte alone cannot catch. E0 80
        // 80 decodes to 0 (< 0x800) and is refused; ED A0 80 decodes to 0xd800, a surrogate, and
        // is refused.
        if ((len == 3 && (cp < 0x800 || (cp >= 0xd800 && cp < 0xe000))) || (len == 4 && (cp < 0x10000 || cp > 0x10ffff))) {
            return false;
        }
        at_ += len;
        return true;
    }
    // Expects at_ on the opening quote and leaves it just past the closing one. Raw bytes below
    // 0x20 are refused, and every unescaped byte must form valid UTF-8. A text that ends before
    // the closing quote reaches the final return false.
    bool string() {
        if (!eat('"')) return false;
        while (at_ < s_.size()) {
            const unsigned char c = static_cast<unsigned char>(s_[at_]);
            if (c == '"') {
                at_++;
                return true;
            }
            if (c < 0x20) return false;
            if (c != '\\') {
                if (!utf8()) return false;
                continue;
            }
            at_++;
            if (at_ >= s_.size()) return false;
            const char e = s_[at_++];
            if (e == 'u') {
                uint32_t cp;
                if (!hex4(s_, at_, cp)) return false;
                at_ += 4;
                // A surrogate only as the first half of a pair escaped whole:
                // the processor refuses a lone first half, and versions differ
                // on a lone second half.
                if (cp >= 0xdc00 && cp < 0xe000) return false;
                if (cp >= 0xd800 && cp < 0xdc00) {
                    uint32_t low;
                    if (s_.substr(at_, 2) != "\\u" || !hex4(s_, at_ + 2, low) || low < 0xdc00 || low >= 0xe000) {
                        return false;
                    }
                    at_ += 6;
                }
            } else if (!strchr("\"\\/bfnrt", e) || e == '\0') {
                return false;
            }
        }
        return false;
    }
    // Dispatches on the first byte. Literals match as exact prefixes, so in "truex" the 'x' is
    // left for the caller to refuse. depth is the number of container levels still allowed. A
    // trailing comma fails, because after ',' a member name or value must follow, not the closing
    // bracket.
    bool value(int depth) {
        if (at_ >= s_.size()) return false;
        const char c = s_[at_];
        if (c == '"') return string();
        if (c == '-' || isdigit(static_cast<unsigned char>(c))) return number();
        for (const std::string_view word : {"true", "false", "null"}) {
            if (s_.substr(at_, word.size()) == word) {
                at_ += word.size();
                return true;
            }
        }
        if (c != '{' && c != '[') return false;
        if (depth <= 0) return false;
        const bool object = c == '{';
        const char close = object ? '}' : ']';
        at_++;
        blanks();
        if (eat(close)) return true;
        for (;;) {
            if (object) {
                if (!string()) return false;
                blanks();
                if (!eat(':')) return false;
                blanks();
            }
            if (!value(depth - 1)) return false;
            blanks();
            if (eat(close)) return true;
            if (!eat(',')) return false;
            blanks();
        }
    }

    std::string_view s_;
    size_t at_ = 0;
};

}  // namespace

// Each call uses a fresh parser, so no position or state carries over between texts.
bool fw_json_one_object(std::string_view text, int max_depth) { return json_strict_s(text).one_object(max_depth); }

// Decodes the JSON string at pos, which must be a quote, into out, and leaves pos just past the
// closing quote. It is looser than the validator: unescaped bytes are copied without a UTF-8
// check, and a lone surrogate escape becomes U+FFFD. An unknown escape, a raw control byte or a
// missing closing quote returns false.
bool fw_json_view_s::string_at(size_t& pos, std::string& out) const {
    const std::string_view s = text_;
    if (pos >= s.size() || s[pos] != '"') return false;
    out.clear();
    for (pos++; pos < s.size();) {
        const char c = s[pos++];
        if (c == '"') return true;
        if (static_cast<unsigned char>(c) < 0x20) return false;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (pos >= s.size()) return false;
        const char e = s[pos++];
        switch (e) {
            case '"': case '\\': case '/': out += e; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                uint32_t cp;
                if (!hex4(s, pos, cp)) return false;
                pos += 4;
                uint32_t low;
                if (cp >= 0xd800 && cp < 0xdc00 && pos + 1 < s.size() && s[pos] == '\\' && s[pos + 1] == 'u' &&
                    hex4(s, pos + 2, low) && low >= 0xdc00 && low < 0xe000) {
                    cp = 0x10000 + ((cp - 0xd800) << 10) + (low - 0xdc00);
                    pos += 6;
                } else if (cp >= 0xd800 && cp < 0xe000) {
                    cp = 0xfffd;
                }
                utf8_put(out, cp);
                break;
            }
            default: return false;
        }
    }
    return false;
}

// Appends this node before its children, so a parent's id is always below its kids' ids and the
// root is 0. The code indexes nodes_[id] each time instead of holding a reference, because the
// recursive calls append to the vector and may move its storage. No blanks are skipped anywhere,
// so the text must already be compact. end is recorded even when parsing fails.
bool fw_json_view_s::value(size_t& pos, uint32_t& id, int depth) {
    const std::string_view s = text_;
    if (depth > k_max_depth || pos >= s.size()) return false;
    id = static_cast<uint32_t>(nodes_.size());
    nodes_.emplace_back();
    nodes_[id].begin = static_cast<uint32_t>(pos);
    const char c = s[pos];
    auto word = [&](const char* w, kind_e k) {
        const size_t n = strlen(w);
        if (s.substr(pos, n) != w) return false;
        pos += n;
        nodes_[id].kind = k;
        return true;
    };
    bool ok = true;
    if (c == 'n') {
        ok = word("null", J_NULL);
    } else if (c == 't') {
        ok = word("true", J_TRUE);
    } else if (c == 'f') {
        ok = word("false", J_FALSE);
    } else if (c == '"') {
        std::string str;
        ok = string_at(pos, str);
        nodes_[id].kind = J_STRING;
        nodes_[id].str = std::move(str);
    } else if (c == '-' || isdigit(static_cast<unsigned char>(c))) {
        // Takes the longest run of number characters as written, without checking the grammar; the
        // span keeps the text's own spelling.
        size_t end = pos + 1;
        while (end < s.size() && strchr("0123456789+-.eE", s[end])) end++;
        pos = end;
        nodes_[id].kind = J_NUMBER;
    } else if (c == '[' || c == '{') {
        const bool object = c == '{';
        const char close = object ? '}' : ']';
        nodes_[id].kind = object ? J_OBJECT : J_ARRAY;
        pos++;
        if (pos < s.size() && s[pos] == close) {
            pos++;
        } else {
            for (;;) {
                std::string name;
                // A member name must be followed directly by ':', since no blank is allowed in
                // between.
                if (object && !(string_at(pos, name) && pos < s.size() && s[pos++] == ':')) return false;
                uint32_t kid;
                if (!value(pos, kid, depth + 1)) return false;
                nodes_[id].kids.push_back(kid);
                if (object) nodes_[id].names.push_back(std::move(name));
                // A text ending inside a container fails here, before any separator is read.
                if (pos >= s.size()) return false;
                const char sep = s[pos++];
                if (sep == close) break;
                if (sep != ',') return false;
            }
        }
    } else {
        ok = false;
    }
    nodes_[id].end = static_cast<uint32_t>(pos);
    return ok;
}

// Replaces the text and any earlier nodes. Trailing newlines are stripped first, so jq's final
// line end does not count as extra text. Offsets are uint32_t, which is why a text of UINT32_MAX
// bytes or more is refused. The whole text must be one value; on failure nodes_ is emptied, so ask
// answers nothing.
bool fw_json_view_s::parse(std::string text) {
    text_ = std::move(text);
    nodes_.clear();
    while (!text_.empty() && text_.back() == '\n') text_.pop_back();
    size_t pos = 0;
    uint32_t root;
    if (text_.size() >= UINT32_MAX || !value(pos, root, 0) || pos != text_.size()) {
        nodes_.clear();
        return false;
    }
    return true;
}

// Walks from the root, one step per ".name", "[digits]" or "[\"quoted\"]". The first '.' names the
// root, so "." alone gives the root. When a name follows that dot, pos moves back to 0 so ".a"
// parses as a member step. For ".a.b[2]" the steps are ".a", ".b", "[2]"; for ".[0]" the walk
// starts at '['.
std::optional<std::string> fw_json_view_s::ask(std::string_view key, fw_json_ask_e what) const {
    if (nodes_.empty() || key.empty() || key[0] != '.') return std::nullopt;
    // The node the key names; SIZE_MAX for a missing member (null).
    constexpr size_t k_absent = SIZE_MAX;
    size_t at = 0;
    size_t pos = 1;  // the key's first "." names the root
    if (pos < key.size() && is_name_start(key[pos])) pos--;
    while (pos < key.size()) {
        std::string name;
        bool index = false;
        size_t idx = 0;
        if (key[pos] == '.' && pos + 1 < key.size() && is_name_start(key[pos + 1])) {
            size_t end = pos + 1;
            while (end < key.size() && is_name_char(key[end])) end++;
            name = key.substr(pos + 1, end - pos - 1);
            pos = end;
        } else if (key[pos] == '[' && pos + 1 < key.size() && isdigit(static_cast<unsigned char>(key[pos + 1]))) {
            size_t end = pos + 1;
            while (end < key.size() && isdigit(static_cast<unsigned char>(key[end]))) end++;
            // end - pos counts the '[' plus the digits, so an index has at most 9 digits and
            // always fits stoull; "[1234567890]" is refused.
            if (end >= key.size() || key[end] != ']' || end - pos > 10) return std::nullopt;
            idx = static_cast<size_t>(std::stoull(std::string(key.substr(pos + 1, end - pos - 1))));
            index = true;
            pos = end + 1;
        } else if (key.substr(pos, 2) == "[\"") {
            // A member name the engine quoted; it is read back in the
            // processor's string syntax, which is JSON's.
            const size_t q = pos + 1;
            // The quoted name is decoded by a temporary view's string_at, so its escapes follow
            // the same rules as a string in the manifest.
            fw_json_view_s lit;
            size_t end;
            // The closing quote is the first one not escaped.
            for (end = q + 1; end < key.size() && key[end] != '"'; end++) {
                if (key[end] == '\\') end++;
            }
            // The closing quote must be followed directly by ']', and the step ends after it.
            if (end >= key.size() || end + 1 >= key.size() || key[end + 1] != ']') return std::nullopt;
            lit.text_ = std::string(key.substr(q, end + 1 - q));
            size_t lpos = 0;
            if (!lit.string_at(lpos, name)) return std::nullopt;
            pos = end + 2;
        } else {
            return std::nullopt;
        }
        // Once a step is missing, later steps are still parsed (a malformed key still fails) but
        // nothing more is looked up. So ".a.b" with no "a" ends as null.
        if (at == k_absent) continue;  // null stays null down any path
        const node_s& n = nodes_[at];
        if (n.kind == J_NULL) {
            at = k_absent;
        } else if (index && n.kind == J_ARRAY) {
            at = idx < n.kids.size() ? n.kids[idx] : k_absent;
        } else if (!index && n.kind == J_OBJECT) {
            auto it = std::find(n.names.begin(), n.names.end(), name);
            at = it == n.names.end() ? k_absent : n.kids[static_cast<size_t>(it - n.names.begin())];
        } else {
            return std::nullopt;  // the processor reports an error
        }
    }
    if (at != k_absent && nodes_[at].kind == J_NULL) at = k_absent;
    if (at == k_absent) {
        // A missing value prints "null" for tostring and "0" for length. For keys there is no
        // answer, so the processor runs.
        if (what == FW_JSON_KEYS) return std::nullopt;
        return std::string(what == FW_JSON_LENGTH ? "0" : "null");
    }
    const node_s& n = nodes_[at];
    const std::string_view span = std::string_view(text_).substr(n.begin, n.end - n.begin);
    switch (what) {
        case FW_JSON_TOSTRING:
            // With -r semantics, a string prints as its decoded characters with no quotes; any
            // other value prints as its compact span of the text.
            return n.kind == J_STRING ? n.str : std::string(span);
        case FW_JSON_LENGTH:
            if (n.kind == J_ARRAY || n.kind == J_OBJECT) return std::to_string(n.kids.size());
            // The length of a number is its absolute value, taken by dropping a leading '-':
            // "-3.5" gives "3.5".
            if (n.kind == J_NUMBER) return std::string(span[0] == '-' ? span.substr(1) : span);
            if (n.kind == J_STRING) {
                size_t chars = 0;
                // Counts code points by skipping UTF-8 continuation bytes: "é" (C3 A9) counts as
                // 1.
                for (char c : n.str) chars += (static_cast<unsigned char>(c) & 0xc0) != 0x80;
                return std::to_string(chars);
            }
            // true and false have no length here, so the processor is asked.
            return std::nullopt;
        case FW_JSON_KEYS: {
            std::string out;
            if (n.kind == J_ARRAY) {
                // An array's keys are its indices: three elements give "0 1 2".
                for (size_t i = 0; i < n.kids.size(); i++) out += (i ? " " : "") + std::to_string(i);
                return out;
            }
            if (n.kind != J_OBJECT) return std::nullopt;
            std::vector<std::string> names = n.names;
            // Names are sorted by std::string ordering, which is byte order, and joined with
            // single spaces.
            std::sort(names.begin(), names.end());
            for (size_t i = 0; i < names.size(); i++) {
                if (i) out += ' ';
                out += names[i];
            }
            return out;
        }
    }
    return std::nullopt;
}
