#pragma once

#include "store/json_value.h"

#include <cstddef>
#include <functional>
#include <string_view>

namespace quillock {

// Deeper nesting is refused instead of exhausting the stack.
inline constexpr std::size_t kMaxJsonDepth = 1000;

// Parses one whole JSON text (RFC 8259) strictly: no byte-order mark, UTF-8 only, nothing
// after the value. Integers keep every digit; of duplicate member names the last value
// is kept at the first name's position. Throws Error naming `source` and the fault,
// e.g. "kernwl.ini: not valid JSON at byte 1834 (syntax error)".
JsonValue parse_json(std::string_view text, std::string_view source);

// The same strict parse of a text whose top level should be an array, handing each element
// to `element` as soon as it is complete instead of keeping them all. Returns false when
// the text is valid JSON but its top level is not an array. Elements handed over before a
// later fault is found are not trustworthy: act on them only once this has returned.
bool parse_json_elements(std::string_view text, std::string_view source, const std::function<void(JsonValue &&)> &element);

} // namespace quillock
