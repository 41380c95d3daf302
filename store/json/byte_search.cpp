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
    // Two bytes of the needle far apart: its second and its last (for a member's written
    // text, the name's first letter and the value's last byte), which rarely both match
    // where the needle is not, whatever the text looked for.
    const std::size_t gap = n - 2;
    const char first = needle[1];
    const char lastByte = needle[n - 1];
    const auto matches = [&](const char *start) { return std::memcmp(start, needle.data(), n) == 0; };
    // `p` is where a match would start; `end` is one past the last place one may start.
    const char *p = bytes.data();
    const char *const end = bytes.data() + bytes.size() - n + 1;
#if defined(__SSE2__)
    const __m128i wantFirst = _mm_set1_epi8(first);
    const __m128i wantLast = _mm_set1_epi8(lastByte);
    for (; end - p >= 16; p += 16) {
        const __m128i at = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 1));
        const __m128i far = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 1 + gap));
        unsigned pairs
            = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(at, wantFirst), _mm_cmpeq_epi8(far, wantLast))));
        while (pairs != 0) {
            if (matches(p + __builtin_ctz(pairs)))
                return true;
            pairs &= pairs - 1;
        }
    }
#endif
    for (; p < end; ++p) {
        if (p[1] == first && p[n - 1] == lastByte && matches(p))
            return true;
    }
    return false;
}

} // namespace quillock
