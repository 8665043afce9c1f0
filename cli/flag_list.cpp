// Comma-separated flag values: the one reading of a list and of its numbers,
// shared by the flag rules and by whatever reads a list's items. In a file of
// its own: a test built from a few runtime sources needs nothing else of cli/.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/cobalt.h"

namespace Cobalt::detail {

std::vector<std::string> SplitList(std::string_view text, ListBlanks blanks) {
    std::string kept;
    if (blanks == ListBlanks::kDrop) {
        kept.assign(text);
        std::erase(kept, ' ');
        text = kept;
    }
    std::vector<std::string> items;
    size_t pos = 0;
    while (pos < text.size()) {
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

}  // namespace Cobalt::detail
