#pragma once

#include <span>
#include <string>
#include <string_view>

namespace quillock {

// The texts of the members named in `names` of an object whose bytes are exactly in the
// store's written form (ElementText::inWrittenForm), read straight from the bytes without
// building the object: texts[i] for names[i] is a string's text, any other value's bytes
// (which are its written text form), "" for a missing member. A text is a view into the
// bytes where they hold it as it is, and into the start of decoded[i] (which may hold
// more) only where escapes had to be decoded, so that a long remark costs no copy. The
// names must be printable ASCII without quotes or backslashes, as the record's member
// names are. Bytes in any other form give texts of no meaning; they never make it read
// outside them.
void read_written_member_texts(std::string_view object, std::span<const std::string_view> names,
                               std::span<std::string_view> texts, std::span<std::string> decoded);

} // namespace quillock
