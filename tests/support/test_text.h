#pragma once

#include <QString>

namespace quillock::testing {

// A text written in a test's source file (UTF-8) as a QString. Every test spells the texts
// it expects itself, so each is checked against a copy of its own.
inline QString u8(const char *text) { return QString::fromUtf8(text); }

} // namespace quillock::testing
