// What commands print: fixed-width tables, the JSON document, and the field
// emitter that serves a view printed both as text and as JSON.
//
// Tables, as the printf tables of the views lay them out ("%-40s%-15s..."):
//
//   table_s table{.frame = 80, .cols = {{"Id", -40}, {"PCIe BDF", -15}, {"Response Time (secs.nsecs)", -25, -15}}};
//   for (...) table_row(table, {uuid, bdf, time});  // legend, frame, header, frame before the first row
//
// JSON, the card objects collected under "nic"; values are strings unless put
// as numbers or booleans:
//
//   json_doc_s doc;
//   json_obj_s* obj = json_nic_add(&doc);
//   json_put(obj, "id", uuid);
//   json_doc_print(doc);  // nothing at all when no card was added
//
// The fields of a view, each written once with its text label (or table
// column) and its JSON key side by side; app/runtime/card_run.h sets out up per card
// and mode. Sections are nested objects in JSON and a heading in text; lists
// are JSON arrays and a block, or a table row, per item in text:
//
//   out_field(out, "Resource BDF", "rsc_bdf", card.rsc_bdf);
//   out_section(out, {.heading = "  Power(W):\n", .key = "power"}, [&] {
//       out_field(out, "Core power", "core_power", out_val_s::real(w, "%.3f"), out_val_s::real(w));
//   });
//   out_list_s ports = out_list(out, {.key = "port"});
//   for (const auto& p : c.ports) out_item(out, ports, [&] { out_field(out, "Id", "id", p.uuid); });
//
// The document's nodes stay inside output.cpp: this header is included by
// every command.
#pragma once

#include <charconv>
#include <concepts>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/text_field.h"  // text_safe, json_utf8

// Card text is data: every text a table cell or a field line prints goes
// through text_safe, every JSON key and value through json_utf8, so a card
// can neither send escape sequences to a terminal nor make the document
// unreadable to a strict parser.

// --- tables ---

// One column. Widths follow printf: -40 is "%-40s" (left-aligned, padded to
// 40), 12 is "%12s"; a cell wider than its column is never cut, unless the
// column wraps: then it is continued on the lines below, in its column, the
// other columns blank there.
struct table_col_s {
    const char* title;
    int title_width;
    int width = title_width;      // of the rows, where it differs from the header's
    const char* field = nullptr;  // label of the field (out_field) that fills the column, where not the title
    bool wrap = false;            // a longer cell is cut every width characters
};

struct table_s {
    const char* legend = nullptr;  // printed as given before the frame, when not null
    int frame = 0;                 // dashes above and below the header; 0 for none
    std::vector<table_col_s> cols;
    FILE* out = stdout;
    bool started = false;  // set by the first row
    // The header lines as given, in place of the titles: a header whose
    // lines do not follow the columns.
    const char* head = nullptr;
};

// Prints the legend, frame and header before the first row, then the row.
void table_row(table_s& table, const std::vector<std::string>& cells);
// The text of a row (its continued lines included), ending in a line feed.
std::string table_row_text(const table_s& table, const std::vector<std::string>& cells);
// The header alone (legend, frame, header, frame), once.
void table_header(table_s& table);

// --- JSON ---

// A JSON object of the output document; only ever handled by pointer.
struct json_obj_s;
// Where a document's nodes and texts live (output.cpp).
struct json_arena_s;

// The output document: {"nic": [card objects in the order added]}, or under
// another root key ({"profile": [...]} for what is not a card's).
struct json_doc_s {
    explicit json_doc_s(const char* root = "nic");
    ~json_doc_s();
    json_doc_s(const json_doc_s&) = delete;
    json_doc_s& operator=(const json_doc_s&) = delete;

    json_arena_s* arena;  // owned; holds every node, nic included
    json_obj_s* nic;      // the array under the root key
    size_t count = 0;
    const char* root;
    // Printed as [] where a key's value is empty (an empty text, or an
    // object without members) instead of "": the form some views use.
    bool empty_as_list = false;
};

// How an array without elements is written.
enum json_empty_e : uint8_t {
    JSON_EMPTY_LIST,  // []
    JSON_EMPTY_TEXT,  // "", as an empty value of the document (empty_as_list: [])
};

// A new object at the end of the root array ("nic": a card object).
json_obj_s* json_nic_add(json_doc_s* doc);
// key: value (a string) at the end of the object; keys are taken literally.
// Into an array, each of the puts adds an element and its key is not used.
void json_put(json_obj_s* obj, std::string_view key, std::string_view value);
// key: a number, written bare. A text that is no JSON number (a card's NaN,
// say) is written as a string instead, so that the document stays valid.
void json_put_num(json_obj_s* obj, std::string_view key, std::string_view number);
// key: true or false.
void json_put_bool(json_obj_s* obj, std::string_view key, bool value);
// A new object under key, at the end of obj.
json_obj_s* json_put_obj(json_obj_s* obj, std::string_view key);
// A new array under key, at the end of obj; what is put into it are its
// elements, in order.
json_obj_s* json_put_arr(json_obj_s* obj, std::string_view key, json_empty_e empty = JSON_EMPTY_LIST);
// A new object at the end of the array under key, which is created at the end
// of obj when missing.
json_obj_s* json_push_obj(json_obj_s* obj, std::string_view key);
// A copy of node (a value, object or array of any document, with all it
// holds) at the end of obj under key: what was built in a document of its own
// (a worker's, a part whose place is settled only at its end) put into
// another. node keeps its own document.
json_obj_s* json_graft(json_obj_s* obj, std::string_view key, const json_obj_s* node);
// The document of one object under the root key ({"version": {...}}) in
// place of the array: what is put into the object it returns are its
// members. Called once, on a document nothing was added to.
json_obj_s* json_doc_root_obj(json_doc_s* doc);
// A JSON text under key, at the end of obj, as the document's own nodes:
// objects and arrays as they are, every scalar (numbers, true, false, null)
// as a string, and an empty object or array as the empty value. A text that
// is not JSON (or nests deeper than the reader allows) puts nothing: false,
// with *why (may be null) saying what is wrong.
bool json_put_parsed(json_obj_s* obj, std::string_view key, std::string_view text, std::string* why = nullptr);
// How a document is printed: by default only when at least one card was
// added, followed by one more line feed.
struct json_print_s {
    bool always = false;      // also without objects (the root key's value then the empty text)
    bool line_after = true;   // the extra line feed after the document
};
// The pretty-printed document on stdout, as how says.
void json_doc_print(const json_doc_s& doc, const json_print_s& how = {});
// The pretty-printed text of {"nic": [...]}, even without objects (tests and the rare view that
// writes the document somewhere else).
std::string json_doc_text(const json_doc_s& doc);

// A card's object made apart from the document it is printed in: by the
// card's worker, say, while the other cards are still read. Its text is made
// once, as the document writes a card's object (json_nic_add), and the
// document that prints it takes the text as it stands.
//
//   c.json_text = out_card_json([&](out_fields_s& out) { row(out, c); });  // the worker
//   out_card_written(out, c.json_text);                                   // the view's row, in JSON
struct out_fields_s;
// The text of the object fill writes; empty_as_list as json_doc_s has it.
std::string out_card_json(const std::function<void(out_fields_s& out)>& fill, bool empty_as_list = false);

// --- fields ---

enum out_kind_e : uint8_t { OUT_STRING, OUT_NUMBER, OUT_BOOL };

// A field's value: its text, which is what the text shows, and what JSON
// makes of it: a string (the default), or a number or a boolean written bare.
// A number is kept as a number and written out only where it is shown, so
// making one costs nothing; a value made from a string only refers to it, as
// a function argument does.
class out_val_s {
public:
    out_val_s(const char* s) : str_(s) {}
    out_val_s(std::string_view s) : str_(s) {}
    out_val_s(const std::string& s) : str_(s) {}

    // An integer, in decimal.
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    static out_val_s num(T v) {
        out_val_s o(OUT_NUMBER);
        if constexpr (std::is_signed_v<T>) {
            o.rep_ = REP_SIGNED;
            o.i_ = v;
        } else {
            o.rep_ = REP_UNSIGNED;
            o.u_ = v;
        }
        return o;
    }
    // A real number as the printf format fmt prints it (fmt may hold text
    // around the conversion, for the text's form).
    static out_val_s real(double v, const char* fmt = "%.9g");
    // "true" or "false".
    static out_val_s boolean(bool v);
    // The same text, which JSON writes as a string: a number where a view's
    // JSON has it quoted.
    out_val_s quoted() const {
        out_val_s o = *this;
        o.kind_ = OUT_STRING;
        return o;
    }

    out_kind_e kind() const { return kind_; }
    std::string text() const;
    // The text, made in buf when the value is a number (a real number's text
    // longer than buf in a buffer of the thread's, until its next such text).
    std::string_view text(char (&buf)[64]) const;
    // Whether the text is made of digits (no check for JSON, no UTF-8 to mend).
    bool integer() const { return rep_ == REP_UNSIGNED || rep_ == REP_SIGNED; }

private:
    enum rep_e : uint8_t { REP_TEXT, REP_UNSIGNED, REP_SIGNED, REP_REAL };
    explicit out_val_s(out_kind_e kind) : kind_(kind) {}
    std::string_view str_;  // REP_TEXT; REP_REAL: the format
    union {
        uint64_t u_ = 0;
        int64_t i_;
        double d_;
    };
    out_kind_e kind_ = OUT_STRING;
    rep_e rep_ = REP_TEXT;
};

// key: the value, as its kind says.
void json_put_val(json_obj_s* obj, std::string_view key, const out_val_s& value);

// --- JSON written as it is made ---

struct out_fields_s;

// The document's text made value by value, with no node per value: for a
// view whose report has every card's record at hand when it prints, the
// document written in one pass, in order. It writes the same text as
// json_doc_print makes of the same puts (the tree of json_doc_s is printed
// through it):
//
//   json_writer_s w(stdout);
//   w.doc_begin();                                 // {"nic": [ ... ]}
//   for (const auto& c : cards) w.item([&](out_fields_s& out) { row(out, c); });
//   w.doc_end();                                   // nothing when no card was added
//
// An object or array is written as what goes into it is: a list's items come
// right after the list, before the next field of the object that holds it
// (which closes the list).
class json_writer_s {
public:
    // The text goes to file in blocks as it grows (null: kept, text()).
    explicit json_writer_s(FILE* file = nullptr, bool empty_as_list = false);
    json_writer_s(const json_writer_s&) = delete;
    json_writer_s& operator=(const json_writer_s&) = delete;

    // The frame {"<root>": [ ... ]} (with array false {"<root>": {...}}, the
    // one object of json_doc_root_obj), whose head is written with its first
    // element. doc_end closes what is open and the frame, and writes nothing
    // at all when the frame has no element unless always ("<root>": "" then);
    // with line_after one more line feed after the document (json_doc_print's
    // form).
    void doc_begin(const char* root = "nic", bool array = true);
    void doc_end(bool always = false, bool line_after = true);
    // One element of the frame: an object whose fields fill(out) writes with
    // the emitter.
    template <class F>
    void item(F&& fill);
    // The same in two halves, for a caller that hands the fields' place out
    // and learns later that the object is done: the place of its fields,
    // then the object closed.
    out_fields_s item_begin();
    void item_end(const out_fields_s& out);

    // key: an object or an array, open until end() (in an array the key is
    // not used). One that stays empty is written as the empty value ("", or
    // [] for the member of an object where json_doc_s::empty_as_list says
    // so), an array with JSON_EMPTY_LIST as [].
    void obj(std::string_view key);
    void arr(std::string_view key, json_empty_e empty = JSON_EMPTY_LIST);
    void end();
    // key: the value, as json_put_val puts it.
    void put(std::string_view key, const out_val_s& value);

    // Objects and arrays open, the frame's array included.
    size_t depth() const { return levels_.size(); }
    // Closes what is open deeper than depth.
    void close_to(size_t depth) {
        while (levels_.size() > depth) end();
    }
    // What tells apart the objects and arrays opened at depth (1 the
    // outermost) over time: 0 when none is open there.
    uint64_t serial(size_t depth) const { return depth && depth <= levels_.size() ? levels_[depth - 1].serial : 0; }
    // The text not yet handed to the file: all of it without a file.
    const std::string& text() const { return text_; }
    std::string take() { return std::move(text_); }
    void reserve(size_t n) { text_.reserve(n); }

    // For the printer of json_doc_s: key and text already valid UTF-8, a bare
    // value (number, boolean) as it is, an object that is an array.
    void open_valid(std::string_view key, bool array, json_empty_e empty);
    void put_valid(std::string_view key, std::string_view value, bool bare);
    // A value whose text was made apart, as it stands (out_card_json).
    void put_written(std::string_view key, std::string_view text);
    // The next value is made apart, to be put with put_written where it
    // stands depth levels in: written as there, without what precedes it.
    void fragment_begin(size_t depth);

private:
    struct level_s {
        bool array;
        bool member;  // the value of an object's key: not an element, not the frame's array
        bool any;     // something was put in it
        json_empty_e empty;
        uint64_t serial;
    };
    // Before a member of the innermost level: its opening, or the comma of
    // the member before; the indent; the key where the level is an object.
    void member_begin(std::string_view key, bool valid);
    void open(std::string_view key, bool valid, bool array, json_empty_e empty);
    enum scalar_e : uint8_t {
        SCALAR_TEXT,   // a text, made valid UTF-8 where it is not
        SCALAR_VALID,  // a text already valid UTF-8
        SCALAR_BARE,   // a number or a boolean, as it is
    };
    void scalar(std::string_view key, bool key_valid, std::string_view value, scalar_e form);
    void text_put(std::string_view s, bool valid);
    void step() {
        if (file_ && text_.size() >= k_block) flush();
    }
    void flush();

    static constexpr size_t k_block = 64 * 1024;
    std::string text_;
    FILE* file_;
    bool empty_as_list_;
    std::vector<level_s> levels_;
    uint64_t serials_ = 0;
    const char* root_ = nullptr;  // the frame's key, while the frame is open
    bool head_written_ = false;
    bool fragment_ = false;  // fragment_begin: the next member has no comma, indent or key
};

// Where the fields of one card go: its JSON object; or the cells of a table
// row, which out_row_print prints; or text lines on stdout made by fmt from
// the label and the value.
struct out_fields_s {
    json_obj_s* json = nullptr;
    // In place of json: the document written as it is made, the fields going
    // into the object open at depth.
    json_writer_s* writer = nullptr;
    size_t depth = 0;
    table_s* table = nullptr;
    const char* fmt = "%-30s : %s\n";
    std::vector<std::string> cells = {};  // the row's cells in column order, while a row is filled
    size_t col_next = 0;                  // where the search for the next field's column starts
};

// Whether the fields go to text (a block or a table), not to JSON.
inline bool out_is_text(const out_fields_s& out) { return out.json == nullptr && out.writer == nullptr; }

// Where the fields of one more object of doc go: a new object at the end of
// its root array (a card's, or under another root key a profile's).
out_fields_s out_json_object(json_doc_s* doc);

// In JSON, the card's object (the runner's, nothing put in it yet) is text,
// which out_card_json made: printed as it stands and not copied, so text must
// live as long as the document. Nothing in text.
void out_card_written(out_fields_s& out, std::string_view text);

// One field: in JSON under key (nullptr: not in JSON); in a table as the cell
// of the column its label names (no such column: not in the table); as a line
// with label (nullptr: not in text).
void out_field(out_fields_s& out, const char* label, const char* key, const out_val_s& value);
// The same field where the text shows it otherwise than JSON holds it (a
// unit, a mark, a rounding).
void out_field(out_fields_s& out, const char* label, const char* key, const out_val_s& text, const out_val_s& json);
// label where shown is true, else nullptr: a field whose line the text leaves
// out (a reading of 0, say) while JSON keeps its key.
inline const char* out_label_if(bool shown, const char* label) { return shown ? label : nullptr; }
// A JSON text as the value of key, in JSON only, as the document's own
// nodes (json_put_parsed: every scalar a string): a document a card's engine
// wrote, shown whole; the text shows nothing of it. false, with nothing put,
// when the text is not JSON.
bool out_parsed(out_fields_s& out, const char* key, std::string_view text);
// Text that belongs to no field (a heading, a rule, a blank line), printed as
// printf prints fmt; nothing in JSON.
void out_textf(const out_fields_s& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// The table row the fields filled, printed (a column no field named stays
// empty); the cells are cleared for the next row.
void out_row_print(out_fields_s& out);

// A section of a view: in JSON an object under key, at the end of the current
// one; in text the heading, and lines made by the section's fmt. fill writes
// the section's fields.
struct out_section_s {
    const char* heading = nullptr;  // printed as given before the section's lines
    const char* key = nullptr;      // nullptr: the fields stay in the enclosing object
    const char* fmt = nullptr;      // nullptr: the enclosing lines' format
};

template <class F>
void out_section(out_fields_s& out, const out_section_s& section, F&& fill) {
    if (out.writer) {
        if (!section.key) return fill();
        json_writer_s& w = *out.writer;
        w.close_to(out.depth);
        w.obj(section.key);
        out.depth++;
        fill();
        out.depth--;
        w.close_to(out.depth);
        return;
    }
    json_obj_s* const json = out.json;
    const char* const fmt = out.fmt;
    if (json) {
        if (section.key) out.json = json_put_obj(json, section.key);
    } else if (section.heading && !out.table) {
        fputs(section.heading, stdout);
    }
    if (section.fmt) out.fmt = section.fmt;
    fill();
    out.json = json;
    out.fmt = fmt;
}

// A list: in JSON an array under key, made at the end of the current object
// when the list is (so it is there also without items); in text what each
// item writes, or with table one row of that table per item.
struct out_list_s {
    const char* key = nullptr;
    json_empty_e empty = JSON_EMPTY_TEXT;  // the views' lists are "" when empty
    table_s* table = nullptr;
    json_obj_s* array = nullptr;  // set by out_list
    size_t depth = 0;             // set by out_list with a writer: where the array is open
    uint64_t serial = 0;
};

out_list_s out_list(out_fields_s& out, const out_list_s& list);

// The array of list open again for its next element (a writer's: its items
// must follow it); its depth.
size_t out_list_reach(const out_fields_s& out, const out_list_s& list);

// A value as an element of the list: in JSON at the end of its array (a text,
// a number); nothing in text, whose lines the view writes itself.
void out_element(out_fields_s& out, const out_list_s& list, const out_val_s& value);

// One item of the list: in JSON a new object at the end of its array, in a
// table a row (none when fill put no cell in it); fill writes its fields.
template <class F>
void out_item(out_fields_s& out, const out_list_s& list, F&& fill) {
    if (out.writer) {
        const size_t depth = out.depth;
        out.depth = out_list_reach(out, list);
        out.writer->obj({});
        out.depth++;
        fill();
        out.depth--;
        out.writer->close_to(out.depth);
        out.depth = depth;
    } else if (out.json) {
        json_obj_s* const json = out.json;
        out.json = json_put_obj(list.array, {});
        fill();
        out.json = json;
    } else if (list.table) {
        // The enclosing row's cells, when one is being filled, wait aside.
        table_s* const table = out.table;
        std::vector<std::string> cells;
        if (!out.cells.empty()) cells.swap(out.cells);
        out.table = list.table;
        fill();
        if (!out.cells.empty()) out_row_print(out);
        out.table = table;
        if (!cells.empty()) cells.swap(out.cells);
    } else {
        fill();
    }
}

// A view of no card (the host's own software, say): what fill writes goes out
// as text lines by fmt, or with json as the members of the one object of the
// document {"<root>": {...}}, printed once fill is done.
//
//   out_object_view({.root = "version", .fmt = "%-32s : %s\n"}, json, [&](out_fields_s& out) {
//       out_field(out, "tarvok", "tarvok", version);
//   });
struct out_object_view_s {
    const char* root;
    const char* fmt;
};

template <class F>
void out_object_view(const out_object_view_s& view, bool json, F&& fill) {
    json_doc_s doc(view.root);
    out_fields_s out{.fmt = view.fmt};
    if (json) out.json = json_doc_root_obj(&doc);
    fill(out);
    if (json) json_doc_print(doc);
}

inline out_fields_s json_writer_s::item_begin() {
    obj({});
    return {.writer = this, .depth = depth()};
}

inline void json_writer_s::item_end(const out_fields_s& out) { close_to(out.depth - 1); }

template <class F>
void json_writer_s::item(F&& fill) {
    out_fields_s out = item_begin();
    fill(out);
    item_end(out);
}
