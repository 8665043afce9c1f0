#include "app/runtime/output.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <sstream>

#include "base/sys_util.h"
#include "sdk/include/sdk/json_read.h"

enum json_node_e : uint8_t {
    JSON_NODE_STRING,
    JSON_NODE_BARE,    // a number or a boolean: the value as it is
    JSON_NODE_OBJECT,  // written as an array when every key is empty
    JSON_NODE_ARRAY,
    JSON_NODE_WRITTEN,  // a card's object whose text was made apart (out_card_json): the value as it is
};

// A node of the document: a value, an object or an array of children in the
// order added. A view of many cards and ports adds tens of thousands of
// fields, so nodes and their texts come from blocks the document owns (no
// allocation per field), and the text is written in one pass.
struct json_obj_s {
    json_arena_s* arena;
    std::string_view key;
    std::string_view value;
    json_obj_s* first;  // children, linked in the order added
    json_obj_s* last;
    json_obj_s* next;
    json_node_e kind;
    json_empty_e empty;  // of an array without elements
};

struct json_arena_s {
    // Each block twice the one before, up to a cap: a small document stays
    // small, a large one takes few blocks. A new block's pages are made
    // present at once (a block of the largest sizes is a fresh mapping every
    // time), not one fault each as nodes and texts are handed out.
    static constexpr size_t k_nodes_max = 4096, k_chars_max = 256 * 1024;

    std::vector<std::unique_ptr<json_obj_s[]>> node_blocks;
    json_obj_s* nodes = nullptr;
    size_t nodes_left = 0, nodes_next = 64;
    std::vector<std::unique_ptr<char[]>> char_blocks;
    char* chars = nullptr;
    size_t chars_left = 0, chars_next = 4096;

    json_obj_s* node() {
        if (nodes_left == 0) {
            // Each node is set when handed out: the block is not cleared first.
            node_blocks.push_back(std::make_unique_for_overwrite<json_obj_s[]>(nodes_next));
            nodes = node_blocks.back().get();
            pages_populate_write(nodes, nodes_next * sizeof(json_obj_s));
            nodes_left = nodes_next;
            nodes_next = std::min(nodes_next * 2, k_nodes_max);
        }
        nodes_left--;
        json_obj_s* n = nodes++;
        *n = json_obj_s{this, {}, {}, nullptr, nullptr, nullptr, JSON_NODE_STRING, JSON_EMPTY_TEXT};
        return n;
    }

    // A copy of s that lives as long as the document.
    std::string_view keep(std::string_view s) {
        if (s.empty()) return {};
        if (s.size() > chars_left) {
            const size_t size = std::max(s.size(), chars_next);
            char_blocks.push_back(std::make_unique_for_overwrite<char[]>(size));
            chars = char_blocks.back().get();
            pages_populate_write(chars, size);
            chars_left = size;
            chars_next = std::min(chars_next * 2, k_chars_max);
        }
        memcpy(chars, s.data(), s.size());
        const std::string_view kept(chars, s.size());
        chars += s.size();
        chars_left -= s.size();
        return kept;
    }

    // The text as valid UTF-8 (json_utf8), kept; plain ASCII without a copy
    // on the way.
    std::string_view keep_utf8(std::string_view s) {
        return text_ascii(s) ? keep(s) : keep(json_utf8(s));
    }
};

namespace {

void cell_put(std::string* line, const std::string& cell, int width) {
    // Most cells need no escape: no copy for them.
    std::string escaped;
    const std::string_view text = text_is_safe(cell) ? std::string_view(cell) : (escaped = text_safe(cell));
    const size_t pad = static_cast<size_t>(width < 0 ? -width : width);
    const size_t fill = text.size() < pad ? pad - text.size() : 0;
    if (width > 0) line->append(fill, ' ');
    line->append(text);
    if (width < 0) line->append(fill, ' ');
}

void frame_put(std::string* text, int frame) {
    if (frame <= 0) return;
    text->append(static_cast<size_t>(frame), '-');
    text->push_back('\n');
}

json_obj_s& child_add(json_obj_s& obj, std::string_view key, json_node_e kind) {
    json_obj_s& kid = *obj.arena->node();
    kid.kind = kind;
    // An array's elements have no key.
    if (obj.kind != JSON_NODE_ARRAY) kid.key = obj.arena->keep_utf8(key);
    (obj.last ? obj.last->next : obj.first) = &kid;
    obj.last = &kid;
    return kid;
}

// A JSON string's body: quotes, backslashes, slashes and control bytes
// escaped; every other byte (already valid UTF-8) as it is.
bool json_plain(unsigned char c) {
    return c == 0x20 || c == 0x21 || (c >= 0x23 && c <= 0x2E) || (c >= 0x30 && c <= 0x5B) || c >= 0x5D;
}

void json_escape_put(std::string* out, std::string_view s) {
    static const char hex[] = "0123456789ABCDEF";
    size_t i = 0;
    while (i < s.size()) {
        // The plain run up to the next byte to escape, in one append.
        size_t end = i;
        while (end < s.size() && json_plain(static_cast<unsigned char>(s[end]))) end++;
        out->append(s.substr(i, end - i));
        if (end == s.size()) break;
        const auto c = static_cast<unsigned char>(s[end]);
        i = end + 1;
        out->push_back('\\');
        switch (c) {
            case '\b': out->push_back('b'); break;
            case '\f': out->push_back('f'); break;
            case '\n': out->push_back('n'); break;
            case '\r': out->push_back('r'); break;
            case '\t': out->push_back('t'); break;
            case '/': case '"': case '\\': out->push_back(static_cast<char>(c)); break;
            default:
                out->append("u00");
                out->push_back(hex[c >> 4]);
                out->push_back(hex[c & 15]);
        }
    }
}

// About the length of the node's text, so that the text is allocated once.
size_t json_node_size(const json_obj_s& node, int indent) {
    size_t n = node.key.size() + node.value.size() + 4 * static_cast<size_t>(indent + 1) + 8;
    for (const json_obj_s* kid = node.first; kid; kid = kid->next) n += json_node_size(*kid, indent + 1);
    return n;
}

// An object whose members all have no key is written as an array (the
// elements of a list put as objects under "").
bool json_node_array(const json_obj_s& node) {
    if (node.kind == JSON_NODE_ARRAY) return true;
    for (const json_obj_s* kid = node.first; kid; kid = kid->next) {
        if (!kid->key.empty()) return false;
    }
    return true;
}

// The node as the value of key, its children depth first.
void json_node_put(json_writer_s* w, const json_obj_s& node, std::string_view key) {
    switch (node.kind) {
        case JSON_NODE_WRITTEN: return w->put_written(key, node.value);
        case JSON_NODE_BARE: return w->put_valid(key, node.value, true);
        case JSON_NODE_STRING: return w->put_valid(key, node.value, false);
        case JSON_NODE_OBJECT:
        case JSON_NODE_ARRAY: break;
    }
    w->open_valid(key, json_node_array(node), node.empty);
    for (const json_obj_s* kid = node.first; kid; kid = kid->next) json_node_put(w, *kid, kid->key);
    w->end();
}

}  // namespace

void table_header(table_s& table) {
    if (table.started) return;
    table.started = true;
    std::string text;
    if (table.legend) text.append(table.legend);
    frame_put(&text, table.frame);
    if (table.head) {
        text.append(table.head);
    } else {
        for (const table_col_s& col : table.cols) cell_put(&text, col.title, col.title_width);
        text.push_back('\n');
    }
    frame_put(&text, table.frame);
    fwrite(text.data(), 1, text.size(), table.out);
}

std::string table_row_text(const table_s& table, const std::vector<std::string>& cells) {
    std::string line;
    bool wraps = false;
    for (size_t i = 0; i < cells.size() && i < table.cols.size() && !wraps; i++) {
        const table_col_s& col = table.cols[i];
        wraps = col.wrap && text_safe(cells[i]).size() > static_cast<size_t>(col.width < 0 ? -col.width : col.width);
    }
    if (!wraps) {
        for (size_t i = 0; i < cells.size(); i++) {
            cell_put(&line, cells[i], i < table.cols.size() ? table.cols[i].width : 0);
        }
        line.push_back('\n');
        return line;
    }
    // Line by line until every wrapping cell is used up, a piece of its
    // column's width a line; the cells that do not wrap are on the first line
    // only, blank on the others.
    std::vector<std::string> safe(cells.size());
    for (size_t i = 0; i < cells.size(); i++) safe[i] = text_safe(cells[i]);
    bool more = true;
    for (size_t n = 0; more; n++) {
        more = false;
        for (size_t i = 0; i < cells.size(); i++) {
            const int width = i < table.cols.size() ? table.cols[i].width : 0;
            const size_t pad = static_cast<size_t>(width < 0 ? -width : width);
            std::string_view piece;
            if (i < table.cols.size() && table.cols[i].wrap && pad > 0) {
                if (n * pad < safe[i].size()) piece = std::string_view(safe[i]).substr(n * pad, pad);
                more |= (n + 1) * pad < safe[i].size();
            } else if (n == 0) {
                piece = safe[i];
            }
            const size_t fill = piece.size() < pad ? pad - piece.size() : 0;
            if (width > 0) line.append(fill, ' ');
            line.append(piece);
            if (width < 0) line.append(fill, ' ');
        }
        line.push_back('\n');
    }
    return line;
}

void table_row(table_s& table, const std::vector<std::string>& cells) {
    table_header(table);
    const std::string line = table_row_text(table, cells);
    fwrite(line.data(), 1, line.size(), table.out);
}

json_doc_s::json_doc_s(const char* root) : arena(new json_arena_s), nic(arena->node()), root(root) {
    nic->kind = JSON_NODE_ARRAY;
}
json_doc_s::~json_doc_s() { delete arena; }

json_obj_s* json_nic_add(json_doc_s* doc) {
    doc->count++;
    return &child_add(*doc->nic, "", JSON_NODE_OBJECT);
}

void json_put(json_obj_s* obj, std::string_view key, std::string_view value) {
    child_add(*obj, key, JSON_NODE_STRING).value = obj->arena->keep_utf8(value);
}

namespace {

// -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool json_number(std::string_view s) {
    size_t i = 0;
    auto digits = [&] {
        const size_t from = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') i++;
        return i - from;
    };
    if (i < s.size() && s[i] == '-') i++;
    const size_t lead = i;
    const size_t n = digits();
    if (n == 0 || (n > 1 && s[lead] == '0')) return false;
    if (i < s.size() && s[i] == '.') {
        i++;
        if (digits() == 0) return false;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        i++;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) i++;
        if (digits() == 0) return false;
    }
    return i == s.size();
}

}  // namespace

void json_put_num(json_obj_s* obj, std::string_view key, std::string_view number) {
    if (!json_number(number)) return json_put(obj, key, number);
    child_add(*obj, key, JSON_NODE_BARE).value = obj->arena->keep(number);
}

void json_put_bool(json_obj_s* obj, std::string_view key, bool value) {
    // Literals: nothing to keep.
    child_add(*obj, key, JSON_NODE_BARE).value = value ? "true" : "false";
}

json_obj_s* json_put_obj(json_obj_s* obj, std::string_view key) { return &child_add(*obj, key, JSON_NODE_OBJECT); }

json_obj_s* json_put_arr(json_obj_s* obj, std::string_view key, json_empty_e empty) {
    json_obj_s& array = child_add(*obj, key, JSON_NODE_ARRAY);
    array.empty = empty;
    return &array;
}

json_obj_s* json_push_obj(json_obj_s* obj, std::string_view key) {
    const std::string utf8 = text_ascii(key) ? std::string() : json_utf8(key);
    const std::string_view name = utf8.empty() ? key : utf8;
    json_obj_s* array = obj->first;
    while (array && array->key != name) array = array->next;
    if (!array) array = json_put_arr(obj, key, JSON_EMPTY_TEXT);
    return &child_add(*array, "", JSON_NODE_OBJECT);
}

json_obj_s* json_graft(json_obj_s* obj, std::string_view key, const json_obj_s* node) {
    json_obj_s& top = child_add(*obj, key, node->kind);
    // Depth first, keeping each copied parent's place beside its source, so
    // that a deep document costs no recursion.
    struct pending_s {
        const json_obj_s* from;
        json_obj_s* to;
    };
    std::vector<pending_s> todo{{node, &top}};
    while (!todo.empty()) {
        const pending_s p = todo.back();
        todo.pop_back();
        p.to->value = p.to->arena->keep(p.from->value);  // already valid UTF-8
        p.to->empty = p.from->empty;
        for (const json_obj_s* kid = p.from->first; kid; kid = kid->next) {
            todo.push_back({kid, &child_add(*p.to, kid->key, kid->kind)});
        }
    }
    return &top;
}

json_obj_s* json_doc_root_obj(json_doc_s* doc) {
    doc->nic->kind = JSON_NODE_OBJECT;
    doc->count = 1;
    return doc->nic;
}

namespace {

// The reader's tree keeps every scalar as its text and an array's elements
// under empty keys, which the writer prints as an array again.
void ptree_put(json_obj_s* obj, std::string_view key, const boost::property_tree::ptree& tree) {
    if (tree.empty()) return json_put(obj, key, tree.data());
    json_obj_s* kid = json_put_obj(obj, key);
    for (const auto& [name, sub] : tree) ptree_put(kid, name, sub);
}

}  // namespace

bool json_put_parsed(json_obj_s* obj, std::string_view key, std::string_view text, std::string* why) {
    boost::property_tree::ptree tree;
    try {
        std::istringstream in{std::string(text)};
        sdk::json_read_bounded(in, tree, "");
    } catch (const boost::property_tree::json_parser_error& e) {
        if (why) *why = e.message();
        return false;
    }
    ptree_put(obj, key, tree);
    return true;
}

namespace {

// The document's frame and its root: the array of cards, or the one object.
void json_doc_put(json_writer_s* w, const json_doc_s& doc, bool line_after) {
    // json_doc_root_obj: the frame holds one object's members.
    w->doc_begin(doc.root, json_node_array(*doc.nic));
    for (const json_obj_s* kid = doc.nic->first; kid; kid = kid->next) json_node_put(w, *kid, kid->key);
    w->doc_end(true, line_after);
}

}  // namespace

std::string json_doc_text(const json_doc_s& doc) {
    json_writer_s w(nullptr, doc.empty_as_list);
    w.reserve(json_node_size(*doc.nic, 1) + 32);
    json_doc_put(&w, doc, false);
    return w.take();
}

void json_doc_print(const json_doc_s& doc, const json_print_s& how) {
    if (doc.count == 0 && !how.always) return;
    json_writer_s w(stdout, doc.empty_as_list);
    json_doc_put(&w, doc, how.line_after);
}

// --- the writer ---

json_writer_s::json_writer_s(FILE* file, bool empty_as_list) : file_(file), empty_as_list_(empty_as_list) {
    if (file_) text_.reserve(k_block + 4096);
}

void json_writer_s::flush() {
    fwrite(text_.data(), 1, text_.size(), file_);
    text_.clear();
}

void json_writer_s::doc_begin(const char* root, bool array) {
    root_ = root;
    head_written_ = false;
    levels_.push_back({array, false, false, JSON_EMPTY_TEXT, ++serials_});
}

void json_writer_s::doc_end(bool always, bool line_after) {
    close_to(1);
    if (!head_written_ && !levels_.empty() && !levels_.back().any) {
        levels_.pop_back();
        if (!always) {
            root_ = nullptr;
            return;
        }
        text_.append("{\n    \"").append(root_).append("\": \"\"");
    } else {
        end();
    }
    text_.append(line_after ? "\n}\n\n" : "\n}\n");
    root_ = nullptr;
    if (file_) flush();
}

void json_writer_s::text_put(std::string_view s, bool valid) {
    // One look at the bytes for both questions: anything to escape, anything
    // past ASCII (to be made valid UTF-8 unless it is).
    bool plain = true, ascii = true;
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        plain = plain && json_plain(c);
        ascii = ascii && c < 0x80;
    }
    if (!ascii && !valid) return json_escape_put(&text_, json_utf8(s));
    if (plain) return void(text_.append(s));
    json_escape_put(&text_, s);
}

void json_writer_s::member_begin(std::string_view key, bool valid) {
    if (fragment_) {
        // A value made apart: what goes before it is the document's.
        fragment_ = false;
        return;
    }
    level_s& l = levels_.back();
    if (l.any) {
        text_.append(",\n", 2);
    } else {
        if (levels_.size() == 1 && root_ && !head_written_) {
            // The frame's head waits for its first element.
            text_.append("{\n    \"").append(root_).append("\": ");
            head_written_ = true;
        }
        text_.append(l.array ? "[\n" : "{\n", 2);
        l.any = true;
    }
    // The frame's array is the root key's value, one level in.
    text_.append(4 * (levels_.size() + (root_ ? 1 : 0)), ' ');
    if (l.array) return;
    text_.push_back('"');
    text_put(key, valid);
    text_.append("\": ", 3);
}

void json_writer_s::open(std::string_view key, bool valid, bool array, json_empty_e empty) {
    member_begin(key, valid);
    const bool member = !levels_.back().array;
    levels_.push_back({array, member, false, empty, ++serials_});
}

void json_writer_s::obj(std::string_view key) { open(key, false, false, JSON_EMPTY_TEXT); }

void json_writer_s::arr(std::string_view key, json_empty_e empty) { open(key, false, true, empty); }

void json_writer_s::open_valid(std::string_view key, bool array, json_empty_e empty) { open(key, true, array, empty); }

void json_writer_s::end() {
    const level_s l = levels_.back();
    levels_.pop_back();
    if (l.any) {
        text_.push_back('\n');
        text_.append(4 * (levels_.size() + (root_ ? 1 : 0)), ' ');
        text_.push_back(l.array ? ']' : '}');
    } else if ((l.array && l.empty == JSON_EMPTY_LIST) || (l.member && empty_as_list_)) {
        text_.append("[]", 2);
    } else {
        text_.append("\"\"", 2);
    }
    step();
}

void json_writer_s::fragment_begin(size_t depth) {
    for (size_t i = 0; i < depth; i++) levels_.push_back({true, false, true, JSON_EMPTY_TEXT, ++serials_});
    fragment_ = true;
}

void json_writer_s::put_written(std::string_view key, std::string_view text) {
    member_begin(key, true);
    if (file_ && text.size() >= k_block) {
        // Large: written as it stands, not copied first.
        flush();
        fwrite(text.data(), 1, text.size(), file_);
        return;
    }
    text_.append(text);
    step();
}

void json_writer_s::put_valid(std::string_view key, std::string_view value, bool bare) {
    scalar(key, true, value, bare ? SCALAR_BARE : SCALAR_VALID);
}

void json_writer_s::scalar(std::string_view key, bool key_valid, std::string_view value, scalar_e form) {
    member_begin(key, key_valid);
    if (form == SCALAR_BARE) {
        text_.append(value);
    } else if (value.empty() && empty_as_list_ && !levels_.back().array) {
        text_.append("[]", 2);
    } else {
        text_.push_back('"');
        text_put(value, form == SCALAR_VALID);
        text_.push_back('"');
    }
    step();
}

void json_writer_s::put(std::string_view key, const out_val_s& value) {
    char buf[64];
    const std::string_view text = value.text(buf);
    if (value.integer()) {
        // Digits: valid JSON and UTF-8 as they are.
        return scalar(key, false, text, value.kind() == OUT_NUMBER ? SCALAR_BARE : SCALAR_VALID);
    }
    switch (value.kind()) {
        case OUT_STRING: break;
        case OUT_NUMBER:
            if (json_number(text)) return scalar(key, false, text, SCALAR_BARE);
            break;
        case OUT_BOOL: return scalar(key, false, text == "true" ? "true" : "false", SCALAR_BARE);
    }
    scalar(key, false, text, SCALAR_TEXT);
}

std::string out_card_json(const std::function<void(out_fields_s& out)>& fill, bool empty_as_list) {
    json_doc_s doc;
    doc.empty_as_list = empty_as_list;
    out_fields_s out = out_json_object(&doc);
    fill(out);
    // At the depth of a card's object in the document: within the frame's
    // array, itself within the document's object.
    json_writer_s w(nullptr, empty_as_list);
    w.reserve(json_node_size(*out.json, 2));
    w.fragment_begin(2);
    json_node_put(&w, *out.json, "");
    return w.take();
}

out_fields_s out_json_object(json_doc_s* doc) { return {.json = json_nic_add(doc)}; }

void out_card_written(out_fields_s& out, std::string_view text) {
    if (!out.json) return;
    out.json->kind = JSON_NODE_WRITTEN;
    out.json->value = text;
}

out_val_s out_val_s::real(double v, const char* fmt) {
    out_val_s o(OUT_NUMBER);
    o.rep_ = REP_REAL;
    o.d_ = v;
    o.str_ = fmt;
    return o;
}

out_val_s out_val_s::boolean(bool v) {
    out_val_s o(v ? "true" : "false");
    o.kind_ = OUT_BOOL;
    return o;
}

std::string_view out_val_s::text(char (&buf)[64]) const {
    switch (rep_) {
        case REP_TEXT: return str_;
        case REP_UNSIGNED: return {buf, static_cast<size_t>(std::to_chars(buf, buf + sizeof(buf), u_).ptr - buf)};
        case REP_SIGNED: return {buf, static_cast<size_t>(std::to_chars(buf, buf + sizeof(buf), i_).ptr - buf)};
        case REP_REAL: break;
    }
    // str_ is a format of the caller's, NUL-terminated.
    const int n = snprintf(buf, sizeof(buf), str_.data(), d_);
    if (n < 0) return {};
    if (static_cast<size_t>(n) < sizeof(buf)) return {buf, static_cast<size_t>(n)};
    thread_local std::string big;
    big.resize(static_cast<size_t>(n) + 1);
    snprintf(big.data(), big.size(), str_.data(), d_);
    big.pop_back();
    return big;
}

std::string out_val_s::text() const {
    char buf[64];
    return std::string(text(buf));
}

void json_put_val(json_obj_s* obj, std::string_view key, const out_val_s& value) {
    char buf[64];
    const std::string_view text = value.text(buf);
    if (value.integer()) {
        // Digits: valid JSON and UTF-8 as they are.
        json_obj_s& kid = child_add(*obj, key, value.kind() == OUT_NUMBER ? JSON_NODE_BARE : JSON_NODE_STRING);
        kid.value = obj->arena->keep(text);
        return;
    }
    switch (value.kind()) {
        case OUT_STRING: return json_put(obj, key, text);
        case OUT_NUMBER: return json_put_num(obj, key, text);
        case OUT_BOOL: return json_put_bool(obj, key, text == "true");
    }
}

void out_field(out_fields_s& out, const char* label, const char* key, const out_val_s& value) {
    out_field(out, label, key, value, value);
}

void out_field(out_fields_s& out, const char* label, const char* key, const out_val_s& text, const out_val_s& json) {
    if (out.writer) {
        if (!key) return;
        out.writer->close_to(out.depth);
        out.writer->put(key, json);
        return;
    }
    if (out.json) {
        if (key) json_put_val(out.json, key, json);
        return;
    }
    if (!label) return;
    char buf[64];
    const std::string_view value = text.text(buf);
    if (!out.table) {
        printf(out.fmt, label, text_safe(value).c_str());
        return;
    }
    // Fields mostly come in column order: the search starts after the column
    // the last one filled.
    const std::vector<table_col_s>& cols = out.table->cols;
    for (size_t n = 0; n < cols.size(); n++) {
        const size_t i = (out.col_next + n) % cols.size();
        if (strcmp(cols[i].field ? cols[i].field : cols[i].title, label) != 0) continue;
        out.cells.resize(cols.size());
        out.cells[i] = value;
        out.col_next = i + 1;
        return;
    }
}

bool out_parsed(out_fields_s& out, const char* key, std::string_view text) {
    return !out.json || json_put_parsed(out.json, key, text);
}

void out_textf(const out_fields_s& out, const char* fmt, ...) {
    if (!out_is_text(out)) return;
    va_list ap;
    va_start(ap, fmt);
    vprintf(fmt, ap);
    va_end(ap);
}

void out_row_print(out_fields_s& out) {
    out.cells.resize(out.table->cols.size());
    table_row(*out.table, out.cells);
    out.cells.clear();
}

out_list_s out_list(out_fields_s& out, const out_list_s& list) {
    out_list_s made = list;
    if (out.writer) {
        out.writer->close_to(out.depth);
        out.writer->arr(list.key, list.empty);
        made.depth = out.writer->depth();
        made.serial = out.writer->serial(made.depth);
    } else if (out.json) {
        made.array = json_put_arr(out.json, list.key, list.empty);
    }
    return made;
}

size_t out_list_reach(const out_fields_s& out, const out_list_s& list) {
    json_writer_s& w = *out.writer;
    // A written document cannot take an element back into an array it has
    // closed: a list's items come before the next field of its object.
    if (w.serial(list.depth) != list.serial) {
        fprintf(stderr, "tarvok: JSON list \"%s\" filled after it was closed\n", list.key ? list.key : "");
        abort();
    }
    w.close_to(list.depth);
    return list.depth;
}

void out_element(out_fields_s& out, const out_list_s& list, const out_val_s& value) {
    if (out.writer) {
        out_list_reach(out, list);
        out.writer->put({}, value);
    } else if (out.json) {
        json_put_val(list.array, {}, value);
    }
}
