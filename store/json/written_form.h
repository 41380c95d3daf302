#pragma once

// How the store's one text form spells its separators and strings: the writer follows these
// rules, the scanner checks bytes against them, and the reading of written records undoes them.
// ASCII only: printable ASCII stands for itself but for the quote and the backslash; seven
// characters have a two-byte escape; every other UTF-16 unit is a \u escape in lowercase hex
// (a code point above U+FFFF as its two surrogates).

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillock::written_form {

// What the writer puts between the elements of an array or the members of an object, and
// between a member's name and its value: no other white space anywhere.
inline constexpr std::string_view kItemSeparator = ", ";
inline constexpr std::string_view kNameSeparator = ": ";

constexpr bool stands_for_itself(unsigned char byte)
{
    return byte >= 0x20 && byte <= 0x7E && byte != '"' && byte != '\\';
}

// The seven characters with a two-byte escape, each with its escape's letter.
inline constexpr std::array<std::pair<char, char>, 7> kShortEscapes
    = {{{'"', '"'}, {'\\', '\\'}, {'\b', 'b'}, {'\f', 'f'}, {'\n', 'n'}, {'\r', 'r'}, {'\t', 't'}}};

// The letter of the character's two-byte escape, or 0 when it has none.
constexpr char short_escape(char32_t c)
{
    for (const auto &[character, letter] : kShortEscapes)
        if (c == static_cast<unsigned char>(character))
            return letter;
    return 0;
}

// The character a two-byte escape's letter stands for, or 0 for a letter the writer does
// not use that way (u among them, and the slash, which JSON allows but the writer never writes).
constexpr char short_escaped(char letter)
{
    for (const auto &[character, own] : kShortEscapes)
        if (letter == own)
            return character;
    return 0;
}

// Whether the UTF-16 unit is written as a \u escape.
constexpr bool u_escaped(std::uint32_t unit)
{
    return unit > 0x7F || (!stands_for_itself(static_cast<unsigned char>(unit)) && short_escape(unit) == 0);
}

inline constexpr char kHexDigits[] = "0123456789abcdef";

// The value of each byte as a hex digit of a \u escape: 0 to 15 for the lowercase digits the
// writer writes, 16 or more for anything else (an uppercase digit is its value plus 16).
inline constexpr std::array<std::uint8_t, 256> kHexValue = [] {
    std::array<std::uint8_t, 256> table{};
    for (auto &value : table)
        value = 32;
    for (int c = '0'; c <= '9'; ++c)
        table[c] = std::uint8_t(c - '0');
    for (int c = 'a'; c <= 'f'; ++c)
        table[c] = std::uint8_t(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c)
        table[c] = std::uint8_t(c - 'A' + 10 + 16);
    return table;
}();

constexpr std::uint8_t hex_value(char c) { return kHexValue[static_cast<unsigned char>(c)]; }

// A code point above U+FFFF as the two surrogates of its \u escapes, and back.
constexpr char32_t high_surrogate(char32_t cp) { return 0xD800 + ((cp - 0x10000) >> 10); }
constexpr char32_t low_surrogate(char32_t cp) { return 0xDC00 + ((cp - 0x10000) & 0x3FF); }
constexpr bool is_high_surrogate(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr char32_t from_surrogates(std::uint32_t high, std::uint32_t low)
{
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// Whether a name occurs twice among an object's member names as written: the written form
// spells each name one way only, so equal bytes are equal names.
template <typename NameIterator>
bool has_duplicate_names(NameIterator first, NameIterator last)
{
    constexpr std::ptrdiff_t kFew = 16;
    if (last - first <= kFew) {
        for (auto i = first; i != last; ++i)
            if (std::find(first, i, *i) != i)
                return true;
        return false;
    }
    std::vector<std::string_view> sorted(first, last);
    std::sort(sorted.begin(), sorted.end());
    return std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
}

} // namespace quillock::written_form
