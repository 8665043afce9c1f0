// PCIe BDF text: four hexadecimal digits, ':', two, ':', two, '.', one
// (letters in either case). Anything else never reaches a path or a program.
#pragma once

#include <cctype>
#include <string_view>

namespace sdk {

inline bool bdf_format_ok(std::string_view s) {
    static constexpr std::string_view shape = "xxxx:xx:xx.x";
    if (s.size() != shape.size()) return false;
    for (size_t i = 0; i < s.size(); i++) {
        if (shape[i] == 'x' ? !isxdigit(static_cast<unsigned char>(s[i])) : s[i] != shape[i]) return false;
    }
    return true;
}

}  // namespace sdk
