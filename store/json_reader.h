#pragma once

#include "store/json_value.h"

#include <cstddef>
#include <string_view>

namespace quillock {

// Deeper nesting is refused instead of exhausting the stack.
inline constexpr std::size_t kMaxJsonDepth = 1000;

// Parses one whole JSON text (RFC 8259) strictly: no byte-order mark, UTF-8 only, nothing
// after the value. Integers keep every digit; of duplicate member names the last value
// is kept at the first name's position. Throws Error naming `source` and the fault,
// e.g. "kernwl.ini: not valid JSON at byte 1834 (syntax error)".
JsonValue parse_json(std::string_view text, std::string_view source);

} // namespace quillock
