#pragma once

// After a change of the store that was made: what the user is told when its folder could
// not be synced afterwards.

#include "store/error.h"
#include "window/app.h"
#include "window/failure_texts.h"
#include "window/palette.h"
#include "window/texts.h"

#include <optional>

namespace quillock {

// The change has already been reported done with the action's usual lines; this adds, on
// a line of its own and in the colour of failures, that a power cut may still undo it, so
// that the user neither repeats it (and stores it twice) nor takes it for safe on disk.
inline void warn_if_not_durable(APP &app, const std::optional<Error> &unsynced)
{
    if (!unsynced)
        return;
    if (!app.mayTell(FailureRoad::WarningLine))
        throw *unsynced; // the action's last step: the guard tells it instead
    app.set_log_colour(texts::qs(palette::kRed));
    app.log(durability_warning_text(*unsynced) + QLatin1Char('\n'));
}

} // namespace quillock
