#include "store/json/written_members.h"

#include "store/json/utf8.h"
#include "store/json/written_form.h"

#include <algorithm>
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

std::uint32_t u_escape(std::string_view bytes, std::size_t at) // at: the four digits
{
    if (bytes.size() - at < 4)
        return 0;
    std::uint32_t unit = 0;
    for (std::size_t k = 0; k < 4; ++k)
        unit = unit * 16 + (written_form::hex_value(bytes[at + k]) & 15);
    return unit;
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
        const char letter = written[plain + 1];
        if (letter != 'u') {
            out.push_back(written_form::short_escaped(letter));
            continue;
        }
        std::uint32_t unit = u_escape(written, at);
        at += 4;
        // A high surrogate is always followed by its low half in a checked text.
        if (written_form::is_high_surrogate(unit) && written.substr(at, 2) == "\\u") {
            unit = written_form::from_surrogates(unit, u_escape(written, at + 2));
            at += 6;
        }
        utf8::append_code_point(out, unit);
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
        const std::size_t valueStart = nameEnd + 1 + written_form::kNameSeparator.size(); // past the quote too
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
        at = end + written_form::kItemSeparator.size();
    }
}

} // namespace quillock
