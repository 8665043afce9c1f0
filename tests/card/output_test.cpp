// The shared table printer and JSON document, on their own.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "app/output.h"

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
    EXPECT_EQ(text_safe("\x1b[2J\tx\x7f\x01\xFF"), "\\x1b[2J\\x09x\\x7f\\x01\xFF");
    EXPECT_EQ(text_safe("plain text"), "plain text");
    // The escaped text is what the column is padded to.
    table_s t{.cols = {{"A", -8}, {"B", -2}}};
    EXPECT_EQ(rows_of(t, {{"\x1b[2J", "b"}}), "A       B \n\\x1b[2J b \n");
}

}  // namespace
