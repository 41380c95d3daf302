#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace quillock::utf8 {

// Offset of the first byte that does not belong to a well-formed UTF-8 sequence
// (overlong forms, surrogates and values above U+10FFFF are ill-formed), or nothing.
std::optional<std::size_t> first_invalid_byte(std::string_view bytes);

inline bool is_valid(std::string_view bytes) { return !first_invalid_byte(bytes); }

// Decodes the code point starting at bytes[pos] of well-formed UTF-8 and advances pos past it.
char32_t next_code_point(std::string_view bytes, std::size_t &pos);

// Writes the code point's UTF-8 bytes (it must be a Unicode scalar value) at `out` and
// returns the end of what it wrote, at most four bytes. Inline, into a buffer the caller has
// sized: the list's filling calls it for every escaped character of the store.
inline char *write_code_point(char *out, char32_t cp)
{
    if (cp < 0x80) {
        *out++ = char(cp);
    } else if (cp < 0x800) {
        *out++ = char(0xC0 | (cp >> 6));
        *out++ = char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = char(0xE0 | (cp >> 12));
        *out++ = char(0x80 | ((cp >> 6) & 0x3F));
        *out++ = char(0x80 | (cp & 0x3F));
    } else {
        *out++ = char(0xF0 | (cp >> 18));
        *out++ = char(0x80 | ((cp >> 12) & 0x3F));
        *out++ = char(0x80 | ((cp >> 6) & 0x3F));
        *out++ = char(0x80 | (cp & 0x3F));
    }
    return out;
}

} // namespace quillock::utf8
