/*
 * Writes JsonValues as text by appending to a single string that is passed down through the calls.
 * append_json_text picks the writer for the type held, and arrays and objects call it again for
 * what they contain, so call depth grows with nesting. Strings are checked and come out as
 * printable ASCII, while number tokens are copied unchecked. Members and elements keep their
 * stored order, separated by a comma and one space, with no line breaks.
 */
#include "store/json_writer.h"

#include "store/error.h"
#include "store/utf8.h"

namespace quillock {

namespace {

void append_u_escape(std::string &out, char32_t unit)
{
    static constexpr char kHex[] = "0123456789abcdef";
    const char escape[6]
        = {'\\', 'u', kHex[(unit >> 12) & 0xF], kHex[(unit >> 8) & 0xF], kHex[(unit >> 4) & 0xF], kHex[unit & 0xF]};
    // The array has no terminating zero, so its length must be passed.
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
    const auto written_as_is
        = [](unsigned char byte) { return byte >= 0x20 && byte <= 0x7E && byte != '"' && byte != '\\'; };
    while (pos < utf8.size()) {
        // Runs of characters written as themselves go out in one piece.
        std::size_t end = pos;
        while (end < utf8.size() && written_as_is(static_cast<unsigned char>(utf8[end])))
            ++end;
        if (end != pos) {
            out.append(utf8.data() + pos, end - pos);
            pos = end;
            continue;
        }
        // Must move `pos` past the character: nothing else on this path does, and the loop would
        // not end.
        const char32_t cp = utf8::next_code_point(utf8, pos);
        switch (cp) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (cp <= 0xFFFF) {
                append_u_escape(out, cp);
            } else {
                const char32_t offset = cp - 0x10000;
                append_u_escape(out, 0xD800 + (offset >> 10));
                append_u_escape(out, 0xDC00 + (offset & 0x3FF));
            }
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
            out += ", ";
        first = false;
        append_json_text(out, element);
    }
    out.push_back(']');
}

// Objects that compare equal can give different texts, since comparison ignores member order and
// this keeps it.
void append_object(std::string &out, const JsonObject &object)
{
    out.push_back('{');
    bool first = true;
    for (const JsonMember &member : object.members) {
        if (!first)
            out += ", ";
        first = false;
        append_string(out, member.name);
        out += ": ";
        append_json_text(out, member.value);
    }
    out.push_back('}');
}

} // namespace

// If a string inside is not UTF-8, the throw leaves `out` holding the part already written.
void append_json_text(std::string &out, const JsonValue &value)
{
    std::visit(
        [&out](const auto &v) {
            using T = std::decay_t<decltype(v)>;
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

// A string comes back without quotes, escapes or a UTF-8 check, so the string "12" and the number
// 12 give the same text.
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

// Calls append_array directly, so the elements need not be wrapped in a JsonValue first.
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
