#pragma once

#include <stdexcept>
#include <string>

namespace quillock {

// The one failure type of the program. what() is a description a person can act on,
// in UTF-8, naming the file and the fault where there is one ("kernwl.ini: file not found").
// Only the window decides how a failure is shown.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string &description) : std::runtime_error(description) {}
};

} // namespace quillock
