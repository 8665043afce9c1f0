// What commands print: fixed-width tables, the JSON document, and the field
// emitter that serves a view printed both as text and as JSON.
//
// Tables, as the printf tables of the views lay them out ("%-40s%-15s..."):
//
//   table_s table{.frame = 80, .cols = {{"Id", -40}, {"PCIe BDF", -15}, {"Response Time (secs.nsecs)", -25, -15}}};
//   for (...) table_row(table, {uuid, bdf, time});  // legend, frame, header, frame before the first row
//
// JSON, every value a string, the card objects collected under "nic":
//
//   json_doc_s doc;
//   json_obj_s* obj = json_nic_add(&doc);
//   json_put(obj, "id", uuid);
//   json_doc_print(doc);  // nothing at all when no card was added
//
// Fields of a view, each written once for its table cell or labelled line
// and its JSON key (app/card_run.h sets out up per card and mode):
//
//   out_field(out, "Resource BDF", "rsc_bdf", card.rsc_bdf);
//
// The document's nodes stay inside output.cpp: this header is included by
// every command.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_field.h"  // text_safe, json_utf8

// Card text is data: every text a table cell or a field line prints goes
// through text_safe, every JSON key and value through json_utf8, so a card
// can neither send escape sequences to a terminal nor make the document
// unreadable to a strict parser.

// --- tables ---

// One column. Widths follow printf: -40 is "%-40s" (left-aligned, padded to
// 40), 12 is "%12s"; a cell wider than its column is never cut.
struct table_col_s {
    const char* title;
    int title_width;
    int width = title_width;      // of the rows, where it differs from the header's
    const char* field = nullptr;  // label of the field (out_field) that fills the column, where not the title
};

struct table_s {
    const char* legend = nullptr;  // printed as given before the frame, when not null
    int frame = 0;                 // dashes above and below the header; 0 for none
    std::vector<table_col_s> cols;
    FILE* out = stdout;
    bool started = false;  // set by the first row
};

// Prints the legend, frame and header before the first row, then the row.
void table_row(table_s& table, const std::vector<std::string>& cells);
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

// A new object at the end of the root array ("nic": a card object).
json_obj_s* json_nic_add(json_doc_s* doc);
// key: value (a string) at the end of the object; keys are taken literally.
void json_put(json_obj_s* obj, std::string_view key, std::string_view value);
// A new object under key, at the end of obj.
json_obj_s* json_put_obj(json_obj_s* obj, std::string_view key);
// A new object at the end of the array under key, which is created at the end
// of obj when missing.
json_obj_s* json_push_obj(json_obj_s* obj, std::string_view key);
// The pretty-printed document and one more line feed on stdout, only when at
// least one card was added.
void json_doc_print(const json_doc_s& doc);
// The pretty-printed text of {"nic": [...]}, even without objects (tests and the rare view that
// writes the document somewhere else).
std::string json_doc_text(const json_doc_s& doc);

// --- fields ---

// Where the fields of one card go: its JSON object; or the cells of a table
// row, which out_row_print prints; or text lines on stdout made by fmt from
// the label and the value.
struct out_fields_s {
    json_obj_s* json = nullptr;
    table_s* table = nullptr;
    const char* fmt = "%-30s : %s\n";
    std::vector<std::string> cells = {};  // the row's cells in column order, while a row is filled
};

// One field: in JSON under key (nullptr: not in JSON); in a table as the cell
// of the column its label names (no such column: not in the table); as a line
// with label (nullptr: not in text).
void out_field(out_fields_s& out, const char* label, const char* key, const std::string& value);
// The table row the fields filled, printed (a column no field named stays
// empty); the cells are cleared for the next row.
void out_row_print(out_fields_s& out);
