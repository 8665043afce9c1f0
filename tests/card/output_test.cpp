// The shared table printer and JSON document, on their own.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "app/runtime/card_run.h"
#include "app/runtime/output.h"

namespace {

std::string rows_of(table_s table, const std::vector<std::vector<std::string>>& rows) {
    char* buf = nullptr;
    size_t len = 0;
    table.out = open_memstream(&buf, &len);
    for (const auto& r : rows) table_row(table, r);
    fclose(table.out);
    std::string text(buf, len);
    free(buf);
    return text;
}

TEST(Table, PadsLikePrintfAndNeverCuts) {
    table_s t{.legend = "Legend: x\n", .frame = 6, .cols = {{"A", -4}, {"Bee", 5, 3}, {"C", -2, -1}}};
    // A: "%-4s" both; Bee: "%5s" in the header, "%3s" in the rows; C: "%-2s", "%-1s".
    EXPECT_EQ(rows_of(t, {{"1", "2", "3"}, {"toolong", "4567", "89"}}),
              "Legend: x\n------\nA     BeeC \n------\n1     23\ntoolong456789\n");
    EXPECT_EQ(rows_of(t, {}), "") << "no row, no header";
}

// A row function writes fields in its own order; each lands in the column its
// label (or the column's field) names, a field no column names is left out,
// and a column no field filled stays empty.
TEST(Table, FieldsFillTheirColumns) {
    table_s t{.cols = {{"A", -3}, {"B", -4, -4, "Bee label"}, {"C", -2}}};
    char* buf = nullptr;
    size_t len = 0;
    t.out = open_memstream(&buf, &len);
    out_fields_s out{.table = &t};
    out_field(out, "C", "c", "3");
    out_field(out, "Detail only", "d", "x");
    out_field(out, "Bee label", nullptr, "2");
    out_field(out, nullptr, "json_only", "y");
    out_row_print(out);
    out_field(out, "A", "a", "1");
    out_row_print(out);
    fclose(t.out);
    EXPECT_EQ(std::string(buf, len), "A  B   C \n   2   3 \n1        \n");
    free(buf);
}

TEST(Json, KeysKeepTheirOrderAndStayLiteral) {
    json_doc_s doc;
    EXPECT_EQ(json_doc_text(doc), "{\n    \"nic\": \"\"\n}\n");
    json_obj_s* card = json_nic_add(&doc);
    json_put(card, "id", "x");
    json_put(card, "a.b", "quote \" and /");
    json_obj_s* port = json_push_obj(card, "ports");
    json_put(port, "n", "1");
    json_put(json_push_obj(card, "ports"), "n", "2");
    json_put(json_put_obj(card, "sub"), "k", "");
    EXPECT_EQ(json_doc_text(doc),
              "{\n    \"nic\": [\n        {\n            \"id\": \"x\",\n"
              "            \"a.b\": \"quote \\\" and \\/\",\n"
              "            \"ports\": [\n                {\n                    \"n\": \"1\"\n                },\n"
              "                {\n                    \"n\": \"2\"\n                }\n            ],\n"
              "            \"sub\": {\n                \"k\": \"\"\n            }\n        }\n    ]\n}\n");
}

// A line whose key and text need no escape is written at once, every other
// line the general way: both give the same bytes, commas and all, in an
// object and in an array.
TEST(Json, PlainAndEscapedLinesAlike) {
    json_doc_s doc;
    json_obj_s* card = json_nic_add(&doc);
    json_put(card, "plain", "1");
    json_put(card, "key\"q", "2");
    json_put(card, "v", "a/b");
    json_obj_s* list = json_put_arr(card, "list");
    json_put(list, "", "x");
    json_put(list, "", "y\n");
    json_put(list, "", "z");
    json_put(card, "last", "3");
    EXPECT_EQ(json_doc_text(doc),
              "{\n    \"nic\": [\n        {\n            \"plain\": \"1\",\n"
              "            \"key\\\"q\": \"2\",\n"
              "            \"v\": \"a\\/b\",\n"
              "            \"list\": [\n                \"x\",\n                \"y\\n\",\n                \"z\"\n"
              "            ],\n            \"last\": \"3\"\n        }\n    ]\n}\n");
}

// Some views print a key without a value as []: an empty text or an object
// without members, never an empty element of an array, and never a text
// that only looks like one.
TEST(Json, EmptyValuesAsLists) {
    json_doc_s doc;
    doc.empty_as_list = true;
    json_obj_s* card = json_nic_add(&doc);
    json_put(card, "none", "");
    json_put(card, "text", "k: \"\"");
    json_put_obj(card, "empty");
    json_put(json_push_obj(card, "list"), "", "");
    EXPECT_EQ(json_doc_text(doc),
              "{\n    \"nic\": [\n        {\n            \"none\": [],\n"
              "            \"text\": \"k: \\\"\\\"\",\n"
              "            \"empty\": [],\n"
              "            \"list\": [\n                [\n                    \"\"\n                ]\n            ]\n"
              "        }\n    ]\n}\n");
}

// A document far larger than the writer's blocks (nodes, texts, output):
// every field where it was put, a text longer than a whole block kept whole,
// and the printed document the same as its text, written in pieces.
TEST(Json, LargeDocumentSpansBlocks) {
    json_doc_s doc;
    std::string want = "{\n    \"nic\": [\n";
    const std::string big(300 * 1024, 'b');
    for (int c = 0; c < 3; c++) {
        json_obj_s* card = json_nic_add(&doc);
        want += c ? ",\n        {\n" : "        {\n";
        for (int i = 0; i < 5000; i++) {
            const std::string key = "a_rather_long_counter_name_" + std::to_string(i);
            const std::string value = i == 4321 && c == 1 ? big : std::to_string(i * 7919);
            json_put(card, key, value);
            want += "            \"" + key + "\": \"" + value + (i + 1 < 5000 ? "\",\n" : "\"\n");
        }
        want += "        }";
    }
    want += "\n    ]\n}\n";
    EXPECT_EQ(json_doc_text(doc), want);

    fflush(stdout);
    const int saved = dup(1);
    FILE* tmp = tmpfile();
    ASSERT_TRUE(tmp);
    dup2(fileno(tmp), 1);
    json_doc_print(doc);
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    std::string printed(want.size() + 2, '\0');
    rewind(tmp);
    printed.resize(fread(printed.data(), 1, printed.size(), tmp));
    fclose(tmp);
    EXPECT_TRUE(printed == want + "\n") << "printed " << printed.size() << " bytes, want " << want.size() + 1;
}

// Card text is data: JSON gets valid UTF-8 (U+FFFD for each stray byte),
// text views get control bytes as \xNN.
TEST(CardText, JsonUtf8) {
    const std::string fffd = "\xEF\xBF\xBD";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain", "plain"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},  // kept whole
        {"\xFF\xFE", fffd + fffd},
        {"a\x80z", "a" + fffd + "z"},                        // a continuation byte alone
        {"\xC0\xAF", fffd + fffd},                           // overlong "/"
        {"\xED\xA0\x80", fffd + fffd + fffd},                // a surrogate
        {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},     // past U+10FFFF
        {"\xE2\x82", fffd + fffd},                           // cut short at the end
        {"\xE2\x82z", fffd + fffd + "z"},                    // cut short before a letter
        {std::string("\x1b[2J\0x", 6), std::string("\x1b[2J\0x", 6)},  // control bytes are the writer's to escape
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(json_utf8(in), want) << in;

    json_doc_s doc;
    json_put(json_nic_add(&doc), "name", "\xFF\xFE\x1b[2J");
    EXPECT_EQ(json_doc_text(doc), "{\n    \"nic\": [\n        {\n            \"name\": \"" + fffd + fffd +
                                      "\\u001B[2J\"\n        }\n    ]\n}\n");
}

TEST(CardText, TextViewsShowControlBytes) {
    EXPECT_EQ(text_safe("\x1b[2J\tx\x7f\x01\xFF"), "\\x1b[2J\\x09x\\x7f\\x01\\xff");
    EXPECT_EQ(text_safe("plain text"), "plain text");
    // The escaped text is what the column is padded to.
    table_s t{.cols = {{"A", -8}, {"B", -2}}};
    EXPECT_EQ(rows_of(t, {{"\x1b[2J", "b"}}), "A       B \n\\x1b[2J b \n");
}

// --- the emitter: typed values, arrays, sections, lists, wrapped columns ---

// What fn prints on stdout.
template <class F>
std::string stdout_of(F&& fn) {
    fflush(stdout);
    const int saved = dup(1);
    FILE* tmp = tmpfile();
    dup2(fileno(tmp), 1);
    fn();
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    std::string text(1 << 16, '\0');
    rewind(tmp);
    text.resize(fread(text.data(), 1, text.size(), tmp));
    fclose(tmp);
    return text;
}

// The document of one card whose object fill writes, without the frame
// around the card's members.
template <class F>
std::string card_json(F&& fill, bool empty_as_list = false) {
    json_doc_s doc;
    doc.empty_as_list = empty_as_list;
    fill(json_nic_add(&doc));
    const std::string text = json_doc_text(doc);
    const std::string head = "{\n    \"nic\": [\n        {\n", tail = "        }\n    ]\n}\n";
    if (text.rfind(head, 0) != 0 || text.size() < head.size() + tail.size()) return text;
    return text.substr(head.size(), text.size() - head.size() - tail.size());
}

// A number is written bare only when it is a JSON number: what a card sends
// as a float may be none, and the document must stay readable.
TEST(JsonTyped, NumbersAndBooleans) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"0", "0"},         {"-12", "-12"},       {"3.25", "3.25"},           {"1e-7", "1e-7"},
        {"6.02E+23", "6.02E+23"}, {"18446744073709551615", "18446744073709551615"},
        {"nan", "\"nan\""}, {"-inf", "\"-inf\""}, {"01", "\"01\""},           {"1.", "\"1.\""},
        {".5", "\".5\""},   {"-", "\"-\""},       {"1e", "\"1e\""},           {"0x10", "\"0x10\""},
        {"", "\"\""},       {"1 ", "\"1 \""},
    };
    for (const auto& [in, want] : cases) {
        EXPECT_EQ(card_json([&](json_obj_s* c) { json_put_num(c, "n", in); }), "            \"n\": " + want + "\n")
            << in;
    }
    EXPECT_EQ(card_json([](json_obj_s* c) {
                  json_put_bool(c, "t", true);
                  json_put_bool(c, "f", false);
              }),
              "            \"t\": true,\n            \"f\": false\n");
}

TEST(JsonTyped, ValuesOfTheEmitter) {
    EXPECT_EQ(out_val_s::num(uint64_t{18446744073709551615u}).text(), "18446744073709551615");
    EXPECT_EQ(out_val_s::num(int64_t{-9223372036854775807 - 1}).text(), "-9223372036854775808");
    EXPECT_EQ(out_val_s::num(uint8_t{200}).text(), "200");
    EXPECT_EQ(out_val_s::real(48.25f).text(), "48.25");
    EXPECT_EQ(out_val_s::real(0.1f).text(), "0.100000001");
    EXPECT_EQ(out_val_s::real(75.0, "%.3f [OUT OF RANGE]").text(), "75.000 [OUT OF RANGE]");
    // Longer than the value's own room: all of it, not a cut text.
    const out_val_s big = out_val_s::real(1e300, "%f");
    EXPECT_EQ(big.text().size(), 308u) << big.text();
    EXPECT_EQ(out_val_s(big).text(), big.text());
    EXPECT_EQ(out_val_s::boolean(false).text(), "false");

    const out_val_s n = out_val_s::num(7);
    EXPECT_EQ(card_json([&](json_obj_s* c) {
                  json_put_val(c, "num", n);
                  json_put_val(c, "str", n.quoted());
                  json_put_val(c, "bool", out_val_s::boolean(true));
                  json_put_val(c, "text", std::string("7"));
                  json_put_val(c, "nan", out_val_s::real(NAN));
              }),
              "            \"num\": 7,\n            \"str\": \"7\",\n            \"bool\": true,\n"
              "            \"text\": \"7\",\n            \"nan\": \"nan\"\n");
}

// An array is an array whatever its elements' keys; without elements it is
// [], or for the views that write it so, the document's empty value.
TEST(JsonArrays, ElementsAndEmptyForms) {
    EXPECT_EQ(card_json([](json_obj_s* c) {
                  json_obj_s* a = json_put_arr(c, "mixed");
                  json_put(a, "ignored", "x");
                  json_put_num(a, "", "1");
                  json_put_bool(a, "", true);
                  json_put(json_put_obj(a, "k"), "k", "v");
                  json_put_arr(json_put_arr(c, "nested"), "");
                  json_put_arr(c, "none");
                  json_put_arr(c, "text", JSON_EMPTY_TEXT);
              }),
              "            \"mixed\": [\n                \"x\",\n                1,\n                true,\n"
              "                {\n                    \"k\": \"v\"\n                }\n            ],\n"
              "            \"nested\": [\n                []\n            ],\n"
              "            \"none\": [],\n            \"text\": \"\"\n");
    EXPECT_EQ(card_json([](json_obj_s* c) { json_put_arr(c, "text", JSON_EMPTY_TEXT); }, true),
              "            \"text\": []\n");
    // json_push_obj finds its array again after other members.
    EXPECT_EQ(card_json([](json_obj_s* c) {
                  json_put(json_push_obj(c, "l"), "n", "1");
                  json_put(c, "between", "b");
                  json_put(json_push_obj(c, "l"), "n", "2");
              }),
              "            \"l\": [\n                {\n                    \"n\": \"1\"\n                },\n"
              "                {\n                    \"n\": \"2\"\n                }\n            ],\n"
              "            \"between\": \"b\"\n");
}

// A part built in a document of its own reads the same once grafted, also
// after its own document is gone.
TEST(JsonArrays, GraftCopiesAWholePart) {
    const auto fill = [](json_obj_s* c) {
        json_put(c, "id", "x");
        json_obj_s* a = json_put_arr(c, "list", JSON_EMPTY_TEXT);
        json_put(json_put_obj(a, ""), "k", "v\"");
        json_put_num(a, "", "7");
        json_put_arr(c, "empty", JSON_EMPTY_TEXT);
        json_put_arr(c, "none");
        json_put_obj(c, "obj");
    };
    const std::string direct = card_json([&](json_obj_s* c) { fill(json_put_obj(c, "part")); });
    const std::string grafted = card_json([&](json_obj_s* c) {
        auto own = std::make_unique<json_doc_s>();
        json_obj_s* part = json_nic_add(own.get());
        fill(part);
        json_graft(c, "part", part);
        own.reset();
    });
    EXPECT_EQ(grafted, direct);
    json_doc_s own;
    EXPECT_EQ(card_json([&](json_obj_s* c) { json_graft(c, "arr", own.nic); }), "            \"arr\": \"\"\n");
}

// A JSON text from elsewhere (a card's report, a tool's listing) becomes the
// document's own nodes: its members in their order, arrays as arrays, every
// scalar a string, and empty objects and arrays the document's empty value.
// A text that is not JSON puts nothing and says why.
TEST(JsonParsed, ScalarsAsStringsAndNothingForBadText) {
    EXPECT_EQ(card_json([](json_obj_s* c) {
                  json_put(c, "id", "x");
                  EXPECT_TRUE(json_put_parsed(
                      c, "fw", R"({"z": 1, "a": {"t": true, "n": null, "f": -2.5e3}, "l": [1, "s", {"k": "v"}],)"
                               R"( "e": {}, "ea": [], "u": "caf\u00e9 \"q\""})"));
              }),
              "            \"id\": \"x\",\n"
              "            \"fw\": {\n"
              "                \"z\": \"1\",\n"
              "                \"a\": {\n                    \"t\": \"true\",\n"
              "                    \"n\": \"null\",\n                    \"f\": \"-2.5e3\"\n                },\n"
              "                \"l\": [\n                    \"1\",\n                    \"s\",\n"
              "                    {\n                        \"k\": \"v\"\n                    }\n                ],\n"
              "                \"e\": \"\",\n                \"ea\": \"\",\n"
              "                \"u\": \"caf\u00e9 \\\"q\\\"\"\n"
              "            }\n");
    const std::string deep = std::string(300, '[') + std::string(300, ']');
    for (const std::string text : {"", "{", "{\"a\": 1} trailing", "not json", deep.c_str()}) {
        std::string why;
        EXPECT_EQ(card_json([&](json_obj_s* c) { EXPECT_FALSE(json_put_parsed(c, "fw", text, &why)); }),
                  "{\n    \"nic\": [\n        \"\"\n    ]\n}\n")
            << text;
        EXPECT_FALSE(why.empty()) << text;
    }
}

// One object under the root key in place of the array of cards.
TEST(JsonParsed, RootObject) {
    json_doc_s doc("version");
    json_obj_s* root = json_doc_root_obj(&doc);
    json_put(root, "tarvok", "1.0");
    json_put(root, "empty", "");
    EXPECT_EQ(json_doc_text(doc), "{\n    \"version\": {\n        \"tarvok\": \"1.0\",\n        \"empty\": \"\"\n    }\n}\n");
    EXPECT_EQ(stdout_of([&] { json_doc_print(doc); }), json_doc_text(doc) + "\n");
}

// One row function, three outputs: the fields of a section and of a list's
// items go into nested objects and arrays, under a heading and in the
// section's line format, or into table rows; text-only and JSON-only fields
// go to one side only.
void probe_row(out_fields_s& out, table_s* table) {
    out_field(out, nullptr, "id", "card-1");
    out_textf(out, "Card %s\n", "card-1");
    out_section(out, {.heading = "  Power:\n", .key = "power", .fmt = "    %-8s: %s\n"}, [&] {
        out_field(out, "Core", "core", out_val_s::real(31.5, "%.3f"), out_val_s::real(31.5));
        out_field(out, "Label", nullptr, "text only");
        out_field(out, out_label_if(false, "Hidden"), "hidden", "0");
    });
    const out_list_s ports = out_list(out, {.key = "port", .table = table});
    for (int i = 1; i <= 3; i++) {
        out_item(out, ports, [&] {
            if (i == 2 && out_is_text(out)) return;  // no row, no block
            out_field(out, "Port", "id", out_val_s::num(i));
            out_field(out, "Up", "up", i == 1 ? "yes" : "no", out_val_s::boolean(i == 1));
        });
    }
    const out_list_s none = out_list(out, {.key = "none"});
    (void)none;
}

TEST(Emitter, OneRowFunctionThreeOutputs) {
    EXPECT_EQ(card_json([](json_obj_s* c) {
                  out_fields_s out{.json = c};
                  probe_row(out, nullptr);
              }),
              "            \"id\": \"card-1\",\n"
              "            \"power\": {\n                \"core\": 31.5,\n                \"hidden\": \"0\"\n            },\n"
              "            \"port\": [\n"
              "                {\n                    \"id\": 1,\n                    \"up\": true\n                },\n"
              "                {\n                    \"id\": 2,\n                    \"up\": false\n                },\n"
              "                {\n                    \"id\": 3,\n                    \"up\": false\n                }\n"
              "            ],\n"
              "            \"none\": \"\"\n");

    EXPECT_EQ(stdout_of([] {
                  out_fields_s out{.fmt = "%s = %s\n"};
                  probe_row(out, nullptr);
              }),
              "Card card-1\n  Power:\n    Core    : 31.500\n    Label   : text only\n"
              "Port = 1\nUp = yes\nPort = 3\nUp = no\n");

    table_s t{.cols = {{"Port", -6}, {"Up", -4}}};
    EXPECT_EQ(stdout_of([&] {
                  out_fields_s out{.fmt = "%s = %s\n"};
                  probe_row(out, &t);
              }),
              "Card card-1\n  Power:\n    Core    : 31.500\n    Label   : text only\n"
              "Port  Up  \n1     yes \n3     no  \n");
}

// A JSON text as a field: its document in JSON, nothing in text; a text
// that is not JSON puts nothing.
TEST(Emitter, ParsedDocumentInJsonOnly) {
    EXPECT_EQ(card_json([](json_obj_s* c) {
                  out_fields_s out{.json = c};
                  out_field(out, nullptr, "id", "card-1");
                  EXPECT_TRUE(out_parsed(out, "fw", R"({"a": {"v": 1}, "l": [true]})"));
                  EXPECT_FALSE(out_parsed(out, "bad", "{"));
              }),
              "            \"id\": \"card-1\",\n"
              "            \"fw\": {\n                \"a\": {\n                    \"v\": \"1\"\n                },\n"
              "                \"l\": [\n                    \"true\"\n                ]\n            }\n");
    EXPECT_EQ(stdout_of([] {
                  out_fields_s out;
                  EXPECT_TRUE(out_parsed(out, "fw", "{\"a\": 1}"));
                  out_field(out, "Id", nullptr, "card-1");
              }),
              "Id" + std::string(28, ' ') + " : card-1\n");
}

// A view of no card: its fields as lines, or as the members of the one
// object of the document, which is printed with one more line feed.
TEST(Emitter, ObjectViewOfNoCard) {
    auto fill = [](out_fields_s& out) {
        out_field(out, "Tool", "tool", "1.0");
        out_field(out, out_label_if(false, "Empty"), "empty", "");
    };
    EXPECT_EQ(stdout_of([&] { out_object_view({.root = "version", .fmt = "%-6s: %s\n"}, false, fill); }), "Tool  : 1.0\n");
    EXPECT_EQ(stdout_of([&] { out_object_view({.root = "version", .fmt = "%-6s: %s\n"}, true, fill); }),
              "{\n    \"version\": {\n        \"tool\": \"1.0\",\n        \"empty\": \"\"\n    }\n}\n\n");
}

// A card's own table row keeps its cells while a list's rows go by.
TEST(Emitter, ItemRowsLeaveTheCardRowAlone) {
    table_s card{.cols = {{"Card", -6}, {"Ports", -6}}};
    table_s ports{.cols = {{"Port", -5}}};
    char* buf = nullptr;
    size_t len = 0;
    FILE* mem = open_memstream(&buf, &len);
    card.out = ports.out = mem;
    out_fields_s out{.table = &card};
    out_field(out, "Card", "id", "c1");
    const out_list_s list = out_list(out, {.key = "port", .table = &ports});
    out_item(out, list, [&] { out_field(out, "Port", "id", "p1"); });
    out_field(out, "Ports", "count", "1");
    out_row_print(out);
    fclose(mem);
    EXPECT_EQ(std::string(buf, len), "Port \np1   \nCard  Ports \nc1    1     \n");
    free(buf);
}

// A wrapping column cuts its cell every width characters (as the screen shows
// them, escapes included) and carries it on the lines below, the other
// columns blank there; a cell that fits stays on one line.
TEST(Table, WrappedColumns) {
    table_s t{.cols = {{"A", -3}, {"W", -4, -4, nullptr, true}, {"R", 3, 3, nullptr, true}, {"Z", -1}}};
    EXPECT_EQ(table_row_text(t, {"a", "wxyz", "abc", "z"}), "a  wxyzabcz\n");
    EXPECT_EQ(table_row_text(t, {"a", "123456789", "ab", "z"}), "a  1234 abz\n   5678    \n   9       \n");
    EXPECT_EQ(table_row_text(t, {"a", "", "abcdefg", "z"}), "a      abcz\n       def \n         g \n");
    EXPECT_EQ(table_row_text(t, {"a", "\x1b[2J", "", "z"}), "a  \\x1b   z\n   [2J     \n");
    // A line of all columns also when a wrapping cell ends before the others.
    EXPECT_EQ(table_row_text(t, {"", "12345", "abcd", ""}), "   1234abc \n   5     d \n");
}

// --- the document written as it is made ---

using card_fill_fn = std::function<void(out_fields_s& out, int card)>;

// The document of cards cards through the tree (json_doc_print) and written
// as it is made (json_writer_s), as each prints it.
std::pair<std::string, std::string> both_documents(int cards, const card_fill_fn& fill, bool empty_as_list = false) {
    const std::string tree = stdout_of([&] {
        json_doc_s doc;
        doc.empty_as_list = empty_as_list;
        for (int c = 0; c < cards; c++) {
            out_fields_s out{.json = json_nic_add(&doc)};
            fill(out, c);
        }
        json_doc_print(doc);
    });
    const std::string written = stdout_of([&] {
        json_writer_s w(stdout, empty_as_list);
        w.doc_begin();
        for (int c = 0; c < cards; c++) w.item([&](out_fields_s& out) { fill(out, c); });
        w.doc_end();
    });
    return {tree, written};
}

// The same puts make the same bytes either way: sections, lists of objects
// and of values, empty lists of both forms, the empty value of an object,
// typed values, escapes and UTF-8 mended in keys and values, documents past
// the writer's blocks; and nothing at all without a card.
TEST(JsonWriter, SameTextAsTheTree) {
    const struct {
        const char* name;
        int cards;
        card_fill_fn fill;
    } cases[] = {
        {"no card", 0, [](out_fields_s&, int) {}},
        {"an empty card", 1, [](out_fields_s&, int) {}},
        {"the emitter's probe row", 2, [](out_fields_s& out, int) { probe_row(out, nullptr); }},
        {"lists within lists and values as elements", 2,
         [](out_fields_s& out, int c) {
             out_field(out, nullptr, "id", out_val_s::num(c));
             const out_list_s outer = out_list(out, {.key = "outer"});
             for (int i = 0; i < 3; i++) {
                 out_item(out, outer, [&] {
                     const out_list_s values = out_list(out, {.key = "values", .empty = JSON_EMPTY_LIST});
                     for (int v = 0; v < i; v++) out_element(out, values, out_val_s::num(v).quoted());
                     out_section(out, {.key = "deep"}, [&] {
                         const out_list_s none = out_list(out, {.key = "none"});
                         (void)none;
                     });
                 });
             }
             out_field(out, nullptr, "after", "the lists");
         }},
        {"typed values and card text", 1,
         [](out_fields_s& out, int) {
             out_field(out, nullptr, "nan", out_val_s::real(NAN));
             out_field(out, nullptr, "real", out_val_s::real(2.5));
             out_field(out, nullptr, "neg", out_val_s::num(int64_t{-7}));
             out_field(out, nullptr, "flag", out_val_s::boolean(false));
             out_field(out, nullptr, "quote/\"back\\slash\"\t", "line\nfeed \x01 \xff\xfe caf\xc3\xa9");
             out_field(out, nullptr, "k\xc3", "");
         }},
        {"past the blocks", 3,
         [](out_fields_s& out, int c) {
             for (int i = 0; i < 4000; i++) {
                 out_field(out, nullptr, ("a_rather_long_counter_name_" + std::to_string(i)).c_str(),
                           out_val_s::num(uint64_t{7919} * i * (c + 1)).quoted());
             }
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool as_list : {false, true}) {
            const auto [tree, written] = both_documents(c.cards, c.fill, as_list);
            EXPECT_EQ(written, tree) << as_list;
            if (c.cards == 0) {
                EXPECT_EQ(written, "");
            }
        }
    }
}

// The runner's output pass prints the same document whether it keeps the
// tree until the last card or writes each card's object as its row makes it
// (card_view_s::json_streamed): with no card, one or several, the document
// printed only with a card or always, with or without the line after it.
TEST(JsonWriter, ViewPassWrittenAsTheTree) {
    for (const int cards : {0, 1, 3}) {
        for (const bool always : {false, true}) {
            for (const bool line_after : {false, true}) {
                SCOPED_TRACE(std::to_string(cards) + " cards, always " + std::to_string(always) + ", line after " +
                             std::to_string(line_after));
                const auto pass_text = [&](bool streamed) {
                    return stdout_of([&] {
                        card_view_pass_s pass(true, false, table_s{}, "%-30s : %s\n", false, "",
                                              {.always = always, .line_after = line_after}, streamed);
                        for (int c = 0; c < cards; c++) {
                            out_fields_s& out = pass.card_begin("uuid-" + std::to_string(c), "0000:0a:00.0");
                            out_field(out, nullptr, "id", out_val_s::num(c));
                            probe_row(out, nullptr);
                            pass.card_end();
                        }
                        pass.end();
                    });
                };
                const std::string tree = pass_text(false);
                EXPECT_EQ(pass_text(true), tree);
                EXPECT_EQ(tree.empty(), cards == 0 && !always);
            }
        }
    }
}

// A document a view must print whatever it holds: the frame with the empty
// value, with or without the extra line feed.
TEST(JsonWriter, FrameWithoutElements) {
    json_writer_s w;
    w.doc_begin("lif");
    w.doc_end(true, false);
    json_doc_s doc("lif");
    EXPECT_EQ(w.text(), json_doc_text(doc));
    EXPECT_EQ(w.text(), "{\n    \"lif\": \"\"\n}\n");
}

// What is written is gone: an item for a list after a field of the object
// that holds the list would land in the wrong place, and stops the program
// instead.
TEST(JsonWriterDeathTest, ItemAfterItsListClosed) {
    EXPECT_DEATH(
        {
            json_writer_s w;
            w.doc_begin();
            w.item([](out_fields_s& out) {
                const out_list_s list = out_list(out, {.key = "ports"});
                out_field(out, nullptr, "next", "field");
                out_item(out, list, [] {});
            });
        },
        "JSON list \"ports\" filled after it was closed");
}

}  // namespace
