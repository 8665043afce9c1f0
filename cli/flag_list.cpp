// Comma-separated flag values: the one reading of a list and of its numbers,
// shared by the flag rules and by whatever reads a list's items. In a file of
// its own: a test built from a few runtime sources needs nothing else of cli/.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/cobalt.h"

namespace Cobalt::detail {

std::vector<std::string> SplitList(std::string_view text, ListBlanks blanks, ListSplit split) {
    std::string kept;
    if (blanks != ListBlanks::kKeep) {
        kept.assign(text);
        if (blanks == ListBlanks::kDrop) {
            std::erase(kept, ' ');
        } else {
            std::erase_if(kept, [](unsigned char c) { return std::isspace(c) != 0; });
        }
        text = kept;
    }
    std::vector<std::string> items;
    size_t pos = 0;
    while (pos < text.size() || (split == ListSplit::kStrict && pos == text.size())) {
        const size_t comma = text.find(',', pos);
        if (comma == std::string_view::npos) {
            items.emplace_back(text.substr(pos));
            break;
        }
        items.emplace_back(text.substr(pos, comma - pos));
        pos = comma + 1;
    }
    return items;
}

bool ItemNumber(const std::string& item, unsigned* value) { return sscanf(item.c_str(), "%u", value) == 1; }

bool ItemDecimal(const std::string& item, unsigned long long* value) {
    const size_t first = item.find_first_not_of(" \t");
    if (first == std::string::npos || !std::isdigit(static_cast<unsigned char>(item[first]))) return false;
    *value = strtoull(item.c_str() + first, nullptr, 10);
    return true;
}

}  // namespace Cobalt::detail
