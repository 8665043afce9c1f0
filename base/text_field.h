// Text fields of card records and replies: bounded by their width, since a
// card may fill a field without a terminating NUL.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

template <size_t N>
std::string jvx_text_field(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}
