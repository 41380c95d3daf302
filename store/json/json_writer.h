#pragma once

#include "store/json/json_value.h"

#include <string>

namespace quillock {

// The one text form of the store and the scratch file: compact JSON with ", " and ": "
// as separators, members in stored order, ASCII only (everything else as lower-case \u
// escapes, surrogate pairs above U+FFFF), no line break anywhere, none at the end.
// Throws Error when a text (a string or a member name) is not well-formed UTF-8.
std::string store_json_text(const JsonValue &value);
std::string store_json_text(const JsonArray &elements);
std::string store_json_text(const JsonObject &object);

// Appends the same text form to `out`.
void append_json_text(std::string &out, const JsonValue &value);

// A value as one text, as the records list shows it: a string as its text, any other
// value in the text form above.
std::string value_text(const JsonValue &value);

} // namespace quillock
