#pragma once

#include <QString>

#include <exception>

namespace quillock {

// The description a person reads of a failure: in the window's language, naming the file
// and the fault as precisely as the failure tells them.
QString failure_text(const std::exception &failure);

class Error;

// The warning a person reads after a change that was made, when its folder could not be
// synced afterwards (`unsynced` as a commit returns it): the change is done and must not be
// repeated, but a power cut may still undo it.
QString durability_warning_text(const Error &unsynced);

} // namespace quillock
