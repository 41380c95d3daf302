#pragma once

// What the processor the program runs on can do, asked once: the fast paths built for AVX2
// are taken only where it has it, so that the program still runs where it has not.

namespace quillock {

#if defined(__x86_64__)
inline const bool kHasAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
#endif

} // namespace quillock
