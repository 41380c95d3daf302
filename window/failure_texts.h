#pragma once

#include <QString>

#include <exception>

namespace quillock {

// The description a person reads of a failure: in the window's language, naming the file
// and the fault as precisely as the failure tells them.
QString failure_text(const std::exception &failure);

} // namespace quillock
