#include "window/action_guard.h"

#include <exception>
#include <iostream>

namespace quillock {

void run_guarded(const std::function<void()> &action)
{
    try {
        action();
    } catch (const std::exception &failure) {
        std::cerr << "quillock: " << failure.what() << std::endl;
    }
}

} // namespace quillock
