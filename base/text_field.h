// Card text: fields of card records and replies are bounded by their width,
// since a card may fill a field without a terminating NUL; on a screen every
// control byte of it is shown as \xNN, and in JSON it is valid UTF-8.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

template <size_t N>
std::string jvx_text_field(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

// The text for a terminal: each control byte (below 0x20, and 0x7f), each
// byte of a C1 control (U+0080-U+009F, raw or UTF-8 encoded) and each byte
// that is not part of valid UTF-8 written as \xNN; valid UTF-8 text else
// as it is.
std::string text_safe(std::string_view s);
// Whether text_safe would leave the text as it is.
bool text_is_safe(std::string_view s);
// Card text of many lines (a log, a decoded tree) to a terminal, as
// text_safe writes it but with line feed and tab kept, in pieces through a
// small buffer, so that a text of many megabytes is never copied whole.
void text_safe_lines_write(std::string_view s, FILE* out);

// Whether every byte is below 0x80.
bool text_ascii(std::string_view s);
// The text with each byte that is not part of valid UTF-8 replaced by U+FFFD.
std::string json_utf8(std::string_view s);
