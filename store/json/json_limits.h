#pragma once

#include <cstddef>

namespace quillock {

// Deeper nesting is refused instead of exhausting the stack.
inline constexpr std::size_t kMaxJsonDepth = 1000;

} // namespace quillock
