// Reading a JSON document into a property tree with a bound on its nesting.
// The property-tree reader descends one call per level, so a file of a few
// thousand opening brackets would overflow the stack; past JSON_MAX_DEPTH
// levels the document is refused with the reader's own kind of error.
#pragma once

#include <fstream>
#include <istream>
#include <iterator>
#include <sstream>
#include <string>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

namespace sdk {

constexpr int JSON_MAX_DEPTH = 256;

// Like boost::property_tree::read_json on the stream; name is the file name
// its errors carry ("" for none, as the stream reader gives).
inline void json_read_bounded(std::istream& in, boost::property_tree::ptree& tree, const std::string& name) {
    namespace pt = boost::property_tree;
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    int depth = 0;
    unsigned long line = 1;
    bool in_string = false;
    for (size_t i = 0; i < text.size(); i++) {
        const char c = text[i];
        if (c == '\n') line++;
        if (in_string) {
            if (c == '\\') {
                i++;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '{' || c == '[') {
            if (++depth > JSON_MAX_DEPTH) {
                throw pt::json_parser_error("nesting deeper than " + std::to_string(JSON_MAX_DEPTH) + " levels",
                                            name, line);
            }
        } else if (c == '}' || c == ']') {
            depth--;
        }
    }
    std::istringstream doc(text);
    try {
        pt::read_json(doc, tree);
    } catch (const pt::json_parser_error& e) {
        if (name.empty()) throw;
        throw pt::json_parser_error(e.message(), name, e.line());
    }
}

// The file at path; an unreadable file gives the reader's "cannot open file".
inline void json_read_bounded(const std::string& path, boost::property_tree::ptree& tree) {
    std::ifstream in(path);
    if (!in) throw boost::property_tree::json_parser_error("cannot open file", path, 0);
    json_read_bounded(in, tree, path);
}

}  // namespace sdk
