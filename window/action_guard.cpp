/*
 * Runs an action and turns a std::exception escaping it into one line on standard error; anything
 * thrown of another type passes through to the caller.
 */
#include "window/action_guard.h"

#include "window/failure_texts.h"

#include <exception>
#include <iostream>

namespace quillock {

void write_failure_to_stderr(const std::exception &failure)
{
    std::cerr << "quillock: " << failure_text(failure).toStdString() << std::endl;
}

void run_guarded(const std::function<void()> &action)
{
    try {
        action();
    } catch (const std::exception &failure) {
        write_failure_to_stderr(failure);
    }
}

} // namespace quillock
