#pragma once

#include "store/element_scanner.h"
#include "store/json_value.h"

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace quillock {

// Deeper nesting is refused instead of exhausting the stack.
inline constexpr std::size_t kMaxJsonDepth = 1000;

// Parses one whole JSON text (RFC 8259) strictly: no byte-order mark, UTF-8 only, nothing
// after the value. Integers keep every digit; of duplicate member names the last value
// is kept at the first name's position. Throws Error naming `source` and the fault,
// the byte and the fault (Error kinds ByteOrderMark, InvalidUtf8, InvalidJson).
JsonValue parse_json(std::string_view text, std::string_view source);

// A text that arrives in pieces, such as a large file read piece by piece.
struct JsonPieces {
    std::string_view source;                // what error messages name
    std::function<std::string_view()> next; // the next piece; empty at the end
    // Starts again from the first piece. Only a fault calls it: the text is read once more
    // up to just past the fault, so that the fault is named exactly as for a whole text.
    std::function<void()> restart;
};

// The same strict parse of a text in pieces whose top level should be an array, handing
// each element to `element` as soon as it is complete instead of keeping them all: the same
// checks and errors as parse_json of the whole text. Returns false when the text is valid
// JSON but its top level is not an array. Elements handed over before a later fault is
// found are not trustworthy: act on them only once this has returned.
bool parse_json_elements(const JsonPieces &text, const std::function<void(JsonValue &&)> &element);

// The same strict parse, handing over of each object element of the top-level array only
// the texts of the members named in `names` (printable ASCII without quotes or backslashes),
// in that order: a text as it is, any other value in its written text form, a missing
// member as "". Of a name given twice in an object the last value counts, as when reading
// the element whole. An element already in the written form is read from its bytes without
// being built. Elements that are not objects are skipped. Returns false as
// parse_json_elements does.
// The texts are valid until the callback returns.
using MemberTexts = std::span<const std::string_view>;
bool parse_json_member_texts(const JsonPieces &text, std::span<const std::string_view> names,
                             const std::function<void(MemberTexts)> &element);

// The same strict parse, handing over each element of the top-level array as its bytes,
// with whether they are already in the store's written form, without building it. Returns
// false as parse_json_elements does.
bool parse_json_element_texts(const JsonPieces &text, const std::function<void(const ElementText &)> &element);

} // namespace quillock
