#pragma once

#include <cstdint>
#include <initializer_list>

namespace quillock {

// The roads by which an action tells the user of a failure. There are four, and they are
// the design's, each on purpose: an action that fails ends and the window carries on; the
// lookup by the selected row and the change's own steps tell the user in the window and go
// on; a change that was made is never reported as a failure; and input is refused before
// the store is touched. Which action takes which is the table beside the buttons' wiring
// (window/app.cpp), and that table decides: a road its row does not name is closed to the
// action while it runs (see APP::mayTell).
enum class FailureRoad : std::uint8_t {
    // The action ends where it failed (what it did before stays done); the action guard
    // writes the description after the program's name to the standard error stream.
    ActionGuard,
    // Contained by the lookup by the selected row and by the change's own steps: the
    // description and a line break in the console, then an info box "函数报错>"; the
    // lookup then goes on with nothing found.
    ConsoleAndBox,
    // The change was made, but its folder could not be synced: a red line in the console
    // after the action's usual ones, since reporting it failed would invite doing it twice.
    WarningLine,
    // The adding action's checks of the three boxes: a warning (or question) box and a
    // console line, before the store is read.
    RefusalBoxes,
};

// A set of roads.
class FailureRoads {
public:
    constexpr FailureRoads(std::initializer_list<FailureRoad> roads)
    {
        for (FailureRoad road : roads)
            bits_ |= bit(road);
    }
    static constexpr FailureRoads all()
    {
        return {FailureRoad::ActionGuard, FailureRoad::ConsoleAndBox, FailureRoad::WarningLine,
                FailureRoad::RefusalBoxes};
    }
    constexpr bool has(FailureRoad road) const { return (bits_ & bit(road)) != 0; }

private:
    static constexpr std::uint8_t bit(FailureRoad road) { return std::uint8_t(1U << static_cast<unsigned>(road)); }
    std::uint8_t bits_ = 0;
};

} // namespace quillock
