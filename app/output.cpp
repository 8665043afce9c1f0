#include "app/output.h"

#include <algorithm>
#include <cstring>
#include <memory>

// A node of the document: a string value, or an object (an array when every
// key is empty) of children in the order added. A view of many cards and
// ports adds tens of thousands of fields, so nodes and their texts come from
// blocks the document owns (no allocation per field), and the text is
// written in one pass.
struct json_obj_s {
    json_arena_s* arena;
    std::string_view key;
    std::string_view value;
    json_obj_s* first;  // children, linked in the order added
    json_obj_s* last;
    json_obj_s* next;
};

struct json_arena_s {
    // Each block twice the one before, up to a cap: a small document stays
    // small, a large one takes few blocks.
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
            nodes_left = nodes_next;
            nodes_next = std::min(nodes_next * 2, k_nodes_max);
        }
        nodes_left--;
        json_obj_s* n = nodes++;
        *n = json_obj_s{this, {}, {}, nullptr, nullptr, nullptr};
        return n;
    }

    // A copy of s that lives as long as the document.
    std::string_view keep(std::string_view s) {
        if (s.empty()) return {};
        if (s.size() > chars_left) {
            const size_t size = std::max(s.size(), chars_next);
            char_blocks.push_back(std::make_unique_for_overwrite<char[]>(size));
            chars = char_blocks.back().get();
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
    const std::string text = text_safe(cell);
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

json_obj_s& child_add(json_obj_s& obj, std::string_view key) {
    json_obj_s& kid = *obj.arena->node();
    kid.key = obj.arena->keep_utf8(key);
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

// Where the text goes: a string, handed to the file (when there is one)
// whenever it has grown past a block, so that a large document is never
// whole in memory.
struct json_out_s {
    static constexpr size_t k_block = 64 * 1024;
    std::string text;
    FILE* file = nullptr;
    bool empty_as_list = false;  // an object member without a value is [] (json_doc_s)

    void flush() {
        fwrite(text.data(), 1, text.size(), file);
        text.clear();
    }
    void step() {
        if (file && text.size() >= k_block) flush();
    }
};

// Pretty-printed, four blanks per level; an object without children is the
// empty string. member: the node is the value of an object's key.
void json_node_put(json_out_s* w, const json_obj_s& node, int indent, bool member = false) {
    std::string* out = &w->text;  // flushes clear it, never move it
    if (indent > 0 && !node.first) {
        if (member && w->empty_as_list && node.value.empty()) {
            out->append("[]");
            return;
        }
        out->push_back('"');
        json_escape_put(out, node.value);
        out->push_back('"');
        return;
    }
    bool array = indent > 0;
    for (const json_obj_s* kid = node.first; kid && array; kid = kid->next) array = kid->key.empty();
    out->append(array ? "[\n" : "{\n");
    for (const json_obj_s* kid = node.first; kid; kid = kid->next) {
        out->append(static_cast<size_t>(4 * (indent + 1)), ' ');
        if (!array) {
            out->push_back('"');
            json_escape_put(out, kid->key);
            out->append("\": ");
        }
        json_node_put(w, *kid, indent + 1, !array);
        if (kid->next) out->push_back(',');
        out->push_back('\n');
        w->step();
    }
    out->append(static_cast<size_t>(4 * indent), ' ');
    out->push_back(array ? ']' : '}');
}

}  // namespace



void table_header(table_s& table) {
    if (table.started) return;
    table.started = true;
    std::string text;
    if (table.legend) text.append(table.legend);
    frame_put(&text, table.frame);
    for (const table_col_s& col : table.cols) cell_put(&text, col.title, col.title_width);
    text.push_back('\n');
    frame_put(&text, table.frame);
    fwrite(text.data(), 1, text.size(), table.out);
}

void table_row(table_s& table, const std::vector<std::string>& cells) {
    table_header(table);
    std::string line;
    for (size_t i = 0; i < cells.size(); i++) {
        cell_put(&line, cells[i], i < table.cols.size() ? table.cols[i].width : 0);
    }
    line.push_back('\n');
    fwrite(line.data(), 1, line.size(), table.out);
}

json_doc_s::json_doc_s(const char* root) : arena(new json_arena_s), nic(arena->node()), root(root) {}
json_doc_s::~json_doc_s() { delete arena; }

json_obj_s* json_nic_add(json_doc_s* doc) {
    doc->count++;
    return &child_add(*doc->nic, "");
}

void json_put(json_obj_s* obj, std::string_view key, std::string_view value) {
    child_add(*obj, key).value = obj->arena->keep_utf8(value);
}

json_obj_s* json_put_obj(json_obj_s* obj, std::string_view key) { return &child_add(*obj, key); }

json_obj_s* json_push_obj(json_obj_s* obj, std::string_view key) {
    const std::string name = json_utf8(key);
    json_obj_s* array = obj->first;
    while (array && array->key != name) array = array->next;
    if (!array) array = &child_add(*obj, key);
    return &child_add(*array, "");
}

namespace {

void json_doc_put(json_out_s* w, const json_doc_s& doc) {
    w->text.append("{\n    \"");
    w->text.append(doc.root);
    w->text.append("\": ");
    json_node_put(w, *doc.nic, 1);
    w->text.append("\n}\n");
}

}  // namespace

std::string json_doc_text(const json_doc_s& doc) {
    json_out_s w;
    w.empty_as_list = doc.empty_as_list;
    w.text.reserve(json_node_size(*doc.nic, 1) + 32);
    json_doc_put(&w, doc);
    return std::move(w.text);
}

void json_doc_print(const json_doc_s& doc) {
    if (doc.count == 0) return;
    json_out_s w;
    w.file = stdout;
    w.empty_as_list = doc.empty_as_list;
    w.text.reserve(json_out_s::k_block + 4096);
    json_doc_put(&w, doc);
    w.text.push_back('\n');
    w.flush();
}

void out_field(out_fields_s& out, const char* label, const char* key, const std::string& value) {
    if (out.json) {
        if (key) json_put(out.json, key, value);
        return;
    }
    if (!label) return;
    if (!out.table) {
        printf(out.fmt, label, text_safe(value).c_str());
        return;
    }
    const std::vector<table_col_s>& cols = out.table->cols;
    for (size_t i = 0; i < cols.size(); i++) {
        if (strcmp(cols[i].field ? cols[i].field : cols[i].title, label) != 0) continue;
        out.cells.resize(cols.size());
        out.cells[i] = value;
        return;
    }
}

void out_row_print(out_fields_s& out) {
    out.cells.resize(out.table->cols.size());
    table_row(*out.table, out.cells);
    out.cells.clear();
}
