#pragma once

#include <span>
#include <string>
#include <string_view>

namespace quillock {

// The texts of the members named in `names` of an object whose bytes are exactly in the
// store's written form (ElementText::inWrittenForm), read straight from the bytes without
// building the object: into texts[i] for names[i], a string as its text, any other value
// as its bytes (which are its written text form), a missing member as "". The names must
// be printable ASCII without quotes or backslashes, as the record's member names are.
// Bytes in any other form give texts of no meaning; they never make it read outside them.
void read_written_member_texts(std::string_view object, std::span<const std::string_view> names,
                               std::span<std::string> texts);

} // namespace quillock
