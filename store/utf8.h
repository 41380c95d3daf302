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

} // namespace quillock::utf8
