#pragma once

#include <string_view>

namespace quillock {

// Whether `needle` (at least two bytes) occurs in `bytes`. Most elements of a store are
// looked through for a member's written text and few hold it: two of the needle's bytes,
// far apart, are looked for sixteen places at a time and only where both match is the
// whole compared, with no setup per call (a library search builds a table each time, which
// costs more than one record's bytes take to look through).
bool contains(std::string_view bytes, std::string_view needle);

} // namespace quillock
