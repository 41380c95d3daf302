#pragma once

#include <cstddef>
#include <limits>
#include <span>
#include <string>
#include <string_view>

namespace quillock {

// A member's text as a record's bytes hold it: either the text itself, or the bytes of a
// written string between its quotes, whose escapes are decoded only when the text is wanted
// (a list of a million records shows a few dozen of them at a time).
struct MemberText {
    std::string_view bytes;
    bool escaped = false; // the bytes are a written string's, with at least one escape
};

// The text of a written string's bytes between its quotes, its escapes decoded; of its first
// `mostCharacters` characters only, where it has more. Bytes in no other form than the
// writer's give a text of no meaning; they never make it read outside them.
std::string decode_written_string(std::string_view written,
                                  std::size_t mostCharacters = std::numeric_limits<std::size_t>::max());

// The text itself.
inline std::string text_of(const MemberText &member)
{
    return member.escaped ? decode_written_string(member.bytes) : std::string(member.bytes);
}

// The members named in `names` of an object whose bytes are exactly in the store's written
// form (ElementText::inWrittenForm), found straight in the bytes without building the
// object: found[i] for names[i] is a string's bytes between its quotes, any other value's
// bytes (which are its written text form), empty for a missing member; each a view into
// `object`. The names must be printable ASCII without quotes or backslashes, as the
// record's member names are. Bytes in any other form give texts of no meaning; they never
// make it read outside them.
void find_written_members(std::string_view object, std::span<const std::string_view> names,
                          std::span<MemberText> found);

} // namespace quillock
