#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillock {

// A search for one needle in many short byte strings: most elements of a store are looked
// through for a member's written text and few hold it. Two of the needle's bytes, those
// least common in a store's text, are looked for sixteen places at a time, and only where
// both match is the whole compared. The choice is made once, when the search is made: a
// library search builds its table at every call, which costs more than one record's bytes
// take to look through.
class ByteSearch {
public:
    explicit ByteSearch(std::string needle);

    // Whether the needle occurs in `bytes`; the empty needle occurs everywhere.
    bool foundIn(std::string_view bytes) const;

    // The places in the needle of the two bytes looked for first, the nearer one first.
    std::size_t firstPlace() const { return near_; }
    std::size_t secondPlace() const { return far_; }

private:
    std::string needle_;
    std::size_t near_ = 0;
    std::size_t far_ = 0;
};

} // namespace quillock
