#pragma once

// The failures only the window finds: an action that has nothing to act on, a background
// picture that is not one. They travel as every failure does, as the one Error type (kind
// Outside, with one of these as its number), so that the guard and the actions that contain
// their failures catch them like any other; window/failure_texts.cpp words them.

#include "store/error.h"

#include <cstdint>
#include <string>

namespace quillock {

enum class WindowFault : std::uint8_t {
    NoRowSelected,       // the lookup by the selected row, with no row selected
    NothingToCopyOrShow, // a copy or show action whose lookup found nothing
    NothingChanged,      // a change whose lookup found nothing
    NothingDeleted,      // a deletion whose lookup found nothing
    PictureUnreadable,   // file: the picture; detail: the image reader's reason
};

inline Error window_fault(WindowFault fault, std::string file = {}, std::string detail = {})
{
    return Error::outside(static_cast<std::uint8_t>(fault), std::move(file), std::move(detail));
}

} // namespace quillock
