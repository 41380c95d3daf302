#pragma once

#include <exception>
#include <functional>

namespace quillock {

// Runs one action. A failure that escapes it ends the action where it happened (what it
// did before stays done), is described in one line on the standard error stream, and the
// window carries on with the next event.
void run_guarded(const std::function<void()> &action);

// The failure's description, after the program's name, as one line on the standard error
// stream.
void write_failure_to_stderr(const std::exception &failure);

} // namespace quillock
