/*
 * Turns a JsonValue tree into the store's text by appending to one string passed down by
 * reference. append_json_text picks the form by the value's type; arrays and objects call it again
 * for their contents, so the call depth grows with the nesting. String values and member names
 * alike go through append_string, which checks the UTF-8 before it writes. A throw leaves in `out`
 * what was appended before the bad text.
 */
#include "store/json/json_writer.h"

#include "store/error.h"
#include "store/json/utf8.h"
#include "store/json/written_form.h"

namespace quillock {

namespace {

// Needs a unit of at most 0xFFFF, as higher bits are dropped. U+00E9 gives the digits 0, 0, e, 9.
void append_u_escape(std::string &out, char32_t unit)
{
    using written_form::kHexDigits;
    const char escape[6] = {'\\',
                            'u',
                            kHexDigits[(unit >> 12) & 0xF],
                            kHexDigits[(unit >> 8) & 0xF],
                            kHexDigits[(unit >> 4) & 0xF],
                            kHexDigits[unit & 0xF]};
    out.append(escape, sizeof escape);
}

void append_string(std::string &out, std::string_view utf8)
{
    // Decoding ill-formed bytes would read past the text and write escapes the reader
    // refuses, leaving a store that can no longer be opened.
    if (const auto bad = utf8::first_invalid_byte(utf8))
        throw Error::textNotUtf8(*bad);
    out.push_back('"');
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        // Runs of characters written as themselves go out in one piece.
        std::size_t end = pos;
        while (end < utf8.size() && written_form::stands_for_itself(static_cast<unsigned char>(utf8[end])))
            ++end;
        if (end != pos) {
            out.append(utf8.data() + pos, end - pos);
            pos = end;
            // The run may have reached the end of the text, where next_code_point must not be
            // called, so the loop condition is tested again first.
            continue;
        }
        const char32_t cp = utf8::next_code_point(utf8, pos);
        if (const char letter = written_form::short_escape(cp)) {
            out.push_back('\\');
            out.push_back(letter);
        } else if (cp <= 0xFFFF) {
            append_u_escape(out, cp);
        } else {
            // U+1F600 less 0x10000 is 0xF600: its upper ten bits give d83d, its lower ten de00.
            append_u_escape(out, written_form::high_surrogate(cp));
            append_u_escape(out, written_form::low_surrogate(cp));
        }
    }
    out.push_back('"');
}

void append_array(std::string &out, const JsonArray &elements)
{
    out.push_back('[');
    bool first = true;
    for (const JsonValue &element : elements) {
        if (!first)
            out += written_form::kItemSeparator;
        first = false;
        append_json_text(out, element);
    }
    out.push_back(']');
}

void append_object(std::string &out, const JsonObject &object)
{
    out.push_back('{');
    bool first = true;
    for (const JsonMember &member : object.members) {
        if (!first)
            out += written_form::kItemSeparator;
        first = false;
        append_string(out, member.name);
        out += written_form::kNameSeparator;
        append_json_text(out, member.value);
    }
    out.push_back('}');
}

} // namespace

void append_json_text(std::string &out, const JsonValue &value)
{
    std::visit(
        [&out](const auto &v) {
            using T = std::decay_t<decltype(v)>;
            // The last branch takes whatever type the others do not name, so a type added to the
            // variant needs its own branch before it.
            if constexpr (std::is_same_v<T, std::nullptr_t>)
                out += "null";
            else if constexpr (std::is_same_v<T, bool>)
                out += v ? "true" : "false";
            else if constexpr (std::is_same_v<T, JsonNumber>)
                out += v.token; // digits exactly as read or built
            else if constexpr (std::is_same_v<T, std::string>)
                append_string(out, v);
            else if constexpr (std::is_same_v<T, JsonArray>)
                append_array(out, v);
            else
                append_object(out, v);
        },
        value.data);
}

// A string comes back as it is, without quotes, escapes or the UTF-8 check, so the string "null"
// and a null value give the same text.
std::string value_text(const JsonValue &value)
{
    if (const std::string *text = value.asString())
        return *text;
    if (const JsonNumber *number = value.asNumber())
        return number->token; // what the text form writes, without building it
    return store_json_text(value);
}

std::string store_json_text(const JsonValue &value)
{
    std::string out;
    append_json_text(out, value);
    return out;
}

// Calls append_array directly, since wrapping the elements in a JsonValue first would copy them.
std::string store_json_text(const JsonArray &elements)
{
    std::string out;
    append_array(out, elements);
    return out;
}

std::string store_json_text(const JsonObject &object)
{
    std::string out;
    append_object(out, object);
    return out;
}

} // namespace quillock
