#include "store/json/byte_search.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillock {

bool contains(std::string_view bytes, std::string_view needle)
{
    const std::size_t n = needle.size();
    if (n < 2 || bytes.size() < n)
        return n == 0 || (n == 1 && bytes.find(needle.front()) != std::string_view::npos);
    const char before = needle[n - 2];
    const char lastByte = needle[n - 1];
    const auto restMatches = [&](const char *pair) { return std::memcmp(pair - (n - 2), needle.data(), n - 2) == 0; };
    // `p` is where a match's second-to-last byte would lie; `last` the last byte a match may end on.
    const char *p = bytes.data() + n - 2;
    const char *const last = bytes.data() + bytes.size() - 1;
#if defined(__SSE2__)
    const __m128i wantBefore = _mm_set1_epi8(before);
    const __m128i wantLast = _mm_set1_epi8(lastByte);
    for (; last - p >= 16; p += 16) {
        const __m128i at = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 1));
        unsigned pairs = unsigned(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(at, wantBefore), _mm_cmpeq_epi8(next, wantLast))));
        while (pairs != 0) {
            if (restMatches(p + __builtin_ctz(pairs)))
                return true;
            pairs &= pairs - 1;
        }
    }
#endif
    for (; p < last; ++p) {
        if (p[0] == before && p[1] == lastByte && restMatches(p))
            return true;
    }
    return false;
}

} // namespace quillock
