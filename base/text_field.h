// Card text: fields of card records and replies are bounded by their width,
// since a card may fill a field without a terminating NUL; on a screen every
// control byte of it is shown as \xNN.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

template <size_t N>
std::string jvx_text_field(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

// The text with each control byte (below 0x20, and 0x7f) written as \xNN.
std::string text_safe(std::string_view s);
