#include "store/json/byte_search.h"

#include "store/json/processor.h"

#include <array>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace quillock {

namespace {

// How common a byte is in a store's written text, the most common first: the punctuation
// of every member, the digits of the long numbers, the backslash, "u" and hex letters of
// the escapes that spell every character past ASCII, then the letters of the member names
// and of e-mail-like usernames. Bytes not listed (capitals, most punctuation, rare
// letters) count as rarest.
constexpr std::string_view kMostCommonFirst = "\" 0123456789,:\\uabcdef{}nsrotilpmkwy@.-_ghx";

constexpr std::array<unsigned char, 256> commonness_table()
{
    std::array<unsigned char, 256> table{};
    for (std::size_t i = 0; i < kMostCommonFirst.size(); ++i)
        table[static_cast<unsigned char>(kMostCommonFirst[i])]
            = static_cast<unsigned char>(kMostCommonFirst.size() - i);
    return table;
}
constexpr std::array<unsigned char, 256> kCommonness = commonness_table();

unsigned commonness(char byte) { return kCommonness[static_cast<unsigned char>(byte)]; }

// Whether the needle starts at one of the places p + i for the bits i set in `places`.
inline bool starts_at_one_of(unsigned places, const char *p, std::string_view needle)
{
    for (; places != 0; places &= places - 1) {
        if (std::memcmp(p + __builtin_ctz(places), needle.data(), needle.size()) == 0)
            return true;
    }
    return false;
}

#if defined(__x86_64__)

// Whether the needle starts at one of the places [p, end), at least 32 of them: both
// looked-for bytes are matched 32 places at a time, the last 32 places taken together
// whatever is left before them.
[[gnu::target("avx2")]] bool found_32_at_a_time(const char *p, const char *end, std::string_view needle,
                                                std::size_t nearPlace, std::size_t farPlace)
{
    const __m256i wantNear = _mm256_set1_epi8(needle[nearPlace]);
    const __m256i wantFar = _mm256_set1_epi8(needle[farPlace]);
    for (;;) {
        if (end - p < 32)
            p = end - 32;
        const __m256i atNear = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + nearPlace));
        const __m256i atFar = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + farPlace));
        const unsigned pairs = unsigned(_mm256_movemask_epi8(
            _mm256_and_si256(_mm256_cmpeq_epi8(atNear, wantNear), _mm256_cmpeq_epi8(atFar, wantFar))));
        if (pairs != 0 && starts_at_one_of(pairs, p, needle))
            return true;
        p += 32;
        if (p == end)
            return false;
    }
}
#endif

#if defined(__SSE2__)
// The same, 16 places at a time, with at least 16 of them.
bool found_16_at_a_time(const char *p, const char *end, std::string_view needle, std::size_t nearPlace,
                        std::size_t farPlace)
{
    const __m128i wantNear = _mm_set1_epi8(needle[nearPlace]);
    const __m128i wantFar = _mm_set1_epi8(needle[farPlace]);
    for (;;) {
        if (end - p < 16)
            p = end - 16;
        const __m128i atNear = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + nearPlace));
        const __m128i atFar = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + farPlace));
        const unsigned pairs = unsigned(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(atNear, wantNear), _mm_cmpeq_epi8(atFar, wantFar))));
        if (pairs != 0 && starts_at_one_of(pairs, p, needle))
            return true;
        p += 16;
        if (p == end)
            return false;
    }
}
#endif

} // namespace

ByteSearch::ByteSearch(std::string needle)
    : needle_(std::move(needle))
{
    const std::size_t n = needle_.size();
    if (n < 2)
        return;
    // The rarest byte (the last of equals: a text's end is where texts differ most), then
    // the rarest of the others, the one farthest from it among equals.
    std::size_t rarest = n - 1;
    for (std::size_t i = n - 1; i-- > 0;) {
        if (commonness(needle_[i]) < commonness(needle_[rarest]))
            rarest = i;
    }
    std::size_t other = rarest == 0 ? 1 : 0;
    const auto distance = [rarest](std::size_t i) { return i > rarest ? i - rarest : rarest - i; };
    for (std::size_t i = 0; i < n; ++i) {
        if (i == rarest)
            continue;
        const unsigned c = commonness(needle_[i]);
        const unsigned best = commonness(needle_[other]);
        if (c < best || (c == best && distance(i) > distance(other)))
            other = i;
    }
    near_ = std::min(rarest, other);
    far_ = std::max(rarest, other);
}

bool ByteSearch::foundIn(std::string_view bytes) const
{
    const std::size_t n = needle_.size();
    if (n < 2 || bytes.size() < n)
        return n == 0 || (n == 1 && bytes.find(needle_.front()) != std::string_view::npos);
    // `p` is where a match would start; `end` is one past the last place one may start.
    const char *p = bytes.data();
    const char *const end = bytes.data() + bytes.size() - n + 1;
#if defined(__x86_64__)
    if (kHasAvx2 && end - p >= 32)
        return found_32_at_a_time(p, end, needle_, near_, far_);
#endif
#if defined(__SSE2__)
    if (end - p >= 16)
        return found_16_at_a_time(p, end, needle_, near_, far_);
#endif
    const char nearByte = needle_[near_];
    const char farByte = needle_[far_];
    const auto matches = [&](const char *start) { return std::memcmp(start, needle_.data(), n) == 0; };
    for (; p < end; ++p) {
        if (p[near_] == nearByte && p[far_] == farByte && matches(p))
            return true;
    }
    return false;
}

} // namespace quillock
