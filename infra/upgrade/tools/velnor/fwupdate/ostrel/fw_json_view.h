// A manifest as the JSON processor printed it, held in memory so that a
// package check does not start one processor per key.
//
// The view is built from the compact text `jq -c .` prints for the file, so
// every number, array and object keeps the processor's own spelling; it
// answers only the plain key paths the engine builds (".a.b[2]",
// ".a[\"x y\"]") on the values it can render exactly as the processor would.
// Everything else (another filter, an error the processor would report)
// answers "not here", and the caller asks the processor itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum fw_json_ask_e {
    FW_JSON_TOSTRING,  // key | tostring
    FW_JSON_LENGTH,    // key | length
    FW_JSON_KEYS,      // key | keys | join(" ") | tostring
};

// Whether text is one JSON object and nothing else but blanks around it, by
// the strict grammar (no comment, no literal of the processor's own, strings
// of valid UTF-8 without a raw control byte, a surrogate escaped only as a
// whole pair), nested at most max_depth deep:
// a text that every version of the processor reads as that one object, and
// that ends with it, so that several such texts in a row are read as as many
// objects.
bool fw_json_one_object(std::string_view text, int max_depth = 32);

class fw_json_view_s {
  public:
    // false when the text is not one JSON value (the view stays empty).
    bool parse(std::string text);

    // What `jq -r '<key><suffix>'` prints for the value, less its line end;
    // nothing when the view cannot say.
    std::optional<std::string> ask(std::string_view key, fw_json_ask_e what) const;

  private:
    enum kind_e : uint8_t { J_NULL, J_FALSE, J_TRUE, J_NUMBER, J_STRING, J_ARRAY, J_OBJECT };
    struct node_s {
        kind_e kind = J_NULL;
        uint32_t begin = 0, end = 0;  // the node's text in text_
        std::string str;                 // a string's characters
        std::vector<uint32_t> kids;      // array elements, object member values (in the text's order)
        std::vector<std::string> names;  // object member names, beside kids
    };

    bool value(size_t& pos, uint32_t& id, int depth);
    bool string_at(size_t& pos, std::string& out) const;

    std::string text_;
    std::vector<node_s> nodes_;
};
