#pragma once

#include <QFont>

namespace quillock::fonts {

// The window asks for the Windows CJK families by name first, then falls back to the
// CJK families a Linux desktop has installed.
QFont heiti(int pointSize, bool bold = false);
QFont songti(int pointSize, bool bold = false);
QFont monospace(int pointSize, bool bold = false);

} // namespace quillock::fonts
