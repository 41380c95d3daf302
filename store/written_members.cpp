#include "store/written_members.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace quillock {

namespace {

// Written strings hold no quote but an escaped one, so the end of a string is the first
// quote that does not follow an odd run of backslashes. `at` is just past the opening
// quote; returns the closing quote's position (or the end of the bytes).
std::size_t string_end(std::string_view bytes, std::size_t at)
{
    for (;;) {
        const std::size_t quote = bytes.find('"', at);
        if (quote == std::string_view::npos)
            return bytes.size();
        std::size_t backslashes = 0;
        while (quote - backslashes > at && bytes[quote - backslashes - 1] == '\\')
            ++backslashes;
        if (backslashes % 2 == 0)
            return quote;
        at = quote + 1;
    }
}

// Where the value starting at `at` ends: a string's closing quote plus one, a container's
// closing bracket plus one, a number or literal at the comma or brace after it.
std::size_t value_end(std::string_view bytes, std::size_t at)
{
    if (at >= bytes.size())
        return bytes.size();
    if (bytes[at] == '"')
        return std::min(string_end(bytes, at + 1) + 1, bytes.size());
    if (bytes[at] == '{' || bytes[at] == '[') {
        std::size_t depth = 0;
        while (at < bytes.size()) {
            const char c = bytes[at];
            if (c == '"') {
                at = string_end(bytes, at + 1) + 1;
                continue;
            }
            if (c == '{' || c == '[')
                ++depth;
            else if ((c == '}' || c == ']') && --depth == 0)
                return at + 1;
            ++at;
        }
        return bytes.size();
    }
    // A number or a literal: mostly digits.
    while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9')
        ++at;
    while (at < bytes.size() && bytes[at] != ',' && bytes[at] != '}')
        ++at;
    return at;
}

// The value of a lowercase hex digit; 0 for anything else, which a checked text in the
// written form never holds there.
constexpr std::array<std::uint8_t, 256> kHexValue = [] {
    std::array<std::uint8_t, 256> table{};
    for (int c = '0'; c <= '9'; ++c)
        table[c] = std::uint8_t(c - '0');
    for (int c = 'a'; c <= 'f'; ++c)
        table[c] = std::uint8_t(c - 'a' + 10);
    return table;
}();

std::uint32_t u_escape(std::string_view bytes, std::size_t at) // at: the four digits
{
    if (bytes.size() - at < 4)
        return 0;
    const auto digit
        = [&](std::size_t k) { return std::uint32_t(kHexValue[static_cast<unsigned char>(bytes[at + k])]); };
    return (digit(0) << 12) | (digit(1) << 8) | (digit(2) << 4) | digit(3);
}

void append_utf8(std::string &out, std::uint32_t cp)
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

// The text of the written string between the quotes: its escapes decoded.
void decode_string(std::string_view written, std::string &out)
{
    out.clear();
    out.reserve(written.size()); // no escape decodes to more bytes than it takes
    std::size_t at = 0;
    while (at < written.size()) {
        const std::size_t plain = written.find('\\', at);
        out.append(written.substr(at, plain - at));
        if (plain == std::string_view::npos || plain + 1 >= written.size())
            return;
        at = plain + 2;
        switch (written[plain + 1]) {
        case 'b':
            out.push_back('\b');
            break;
        case 'f':
            out.push_back('\f');
            break;
        case 'n':
            out.push_back('\n');
            break;
        case 'r':
            out.push_back('\r');
            break;
        case 't':
            out.push_back('\t');
            break;
        case 'u': {
            std::uint32_t cp = u_escape(written, at);
            at += 4;
            // A high surrogate is always followed by its low half in a checked text.
            if (cp >= 0xD800 && cp <= 0xDBFF && written.substr(at, 2) == "\\u") {
                const std::uint32_t low = u_escape(written, at + 2);
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                at += 6;
            }
            append_utf8(out, cp);
            break;
        }
        default: // \" and \\ stand for themselves
            out.push_back(written[plain + 1]);
        }
    }
}

} // namespace

void read_written_member_texts(std::string_view object, std::span<const std::string_view> names,
                               std::span<std::string_view> texts, std::span<std::string> decoded)
{
    for (std::string_view &text : texts)
        text = {};
    // {"name": value, "name": value}
    std::size_t at = 1;
    while (at < object.size() && object[at] == '"') {
        const std::size_t nameEnd = string_end(object, at + 1);
        const std::string_view name = object.substr(at + 1, nameEnd - at - 1);
        const std::size_t valueStart = nameEnd + 3; // past the quote, the colon and the space
        const std::size_t end = value_end(object, valueStart);
        for (std::size_t i = 0; i < names.size() && valueStart < end; ++i) {
            if (name != names[i])
                continue;
            const std::string_view value = object.substr(valueStart, end - valueStart);
            if (value.front() != '"' || value.size() < 2) {
                texts[i] = value;
            } else if (const std::string_view inner = value.substr(1, value.size() - 2);
                       inner.find('\\') == std::string_view::npos) {
                texts[i] = inner;
            } else {
                decode_string(inner, decoded[i]);
                texts[i] = decoded[i];
            }
            break;
        }
        at = end + 2; // past the comma and the space
    }
}

} // namespace quillock
