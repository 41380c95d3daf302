#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quillock::utf8 {

// Offset of the first byte that does not belong to a well-formed UTF-8 sequence
// (overlong forms, surrogates and values above U+10FFFF are ill-formed), or nothing.
std::optional<std::size_t> first_invalid_byte(std::string_view bytes);

inline bool is_valid(std::string_view bytes) { return !first_invalid_byte(bytes); }

// Decodes the code point starting at bytes[pos] of well-formed UTF-8 and advances pos past it.
char32_t next_code_point(std::string_view bytes, std::size_t &pos);

// Appends the code point's UTF-8 bytes (it must be a Unicode scalar value). Inline: the
// list's filling calls it for every escaped character of the store.
inline void append_code_point(std::string &out, char32_t cp)
{
    char bytes[4];
    std::size_t n = 0;
    if (cp < 0x80) {
        bytes[n++] = char(cp);
    } else if (cp < 0x800) {
        bytes[n++] = char(0xC0 | (cp >> 6));
        bytes[n++] = char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        bytes[n++] = char(0xE0 | (cp >> 12));
        bytes[n++] = char(0x80 | ((cp >> 6) & 0x3F));
        bytes[n++] = char(0x80 | (cp & 0x3F));
    } else {
        bytes[n++] = char(0xF0 | (cp >> 18));
        bytes[n++] = char(0x80 | ((cp >> 12) & 0x3F));
        bytes[n++] = char(0x80 | ((cp >> 6) & 0x3F));
        bytes[n++] = char(0x80 | (cp & 0x3F));
    }
    out.append(bytes, n);
}

} // namespace quillock::utf8
