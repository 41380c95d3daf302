#include "store/json/written_members.h"

#include "store/json/utf8.h"
#include "store/json/written_form.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillock {

namespace {

// The list's filling reads every member of every record here, so the scans below go sixteen
// bytes at a time where the build has SSE2: long numbers and remarks run far between the
// bytes they look for. Each ends at the end of the bytes, whatever the bytes hold.

#if defined(__SSE2__)
// The bytes among the sixteen at `p` that equal `a` or `b`, one bit each.
unsigned matches(const char *p, __m128i a, __m128i b)
{
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    return unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, a), _mm_cmpeq_epi8(chunk, b))));
}
#endif

// The first byte at or after `at` that is `a` or `b`, or the end of the bytes.
std::size_t find_either(std::string_view bytes, std::size_t at, char a, char b)
{
#if defined(__SSE2__)
    const __m128i wantA = _mm_set1_epi8(a);
    const __m128i wantB = _mm_set1_epi8(b);
    for (; at + 16 <= bytes.size(); at += 16)
        if (const unsigned found = matches(bytes.data() + at, wantA, wantB))
            return at + std::size_t(std::countr_zero(found));
#endif
    for (; at < bytes.size(); ++at)
        if (bytes[at] == a || bytes[at] == b)
            return at;
    return bytes.size();
}

// Written strings hold no quote but an escaped one, so the end of a string is the first
// quote that does not follow an odd run of backslashes; escapes are mostly \u escapes,
// which hold no quote, so looking for quotes alone passes over a run of them at once.
// `at` is just past the opening quote, or at any byte after it before which the string
// has no backslash; returns the closing quote's position (or the end of the bytes).
std::size_t string_end(std::string_view bytes, std::size_t at)
{
    for (;;) {
        const std::size_t quote = find_either(bytes, at, '"', '"');
        if (quote >= bytes.size())
            return bytes.size();
        std::size_t backslashes = 0;
        while (quote - backslashes > at && bytes[quote - backslashes - 1] == '\\')
            ++backslashes;
        if (backslashes % 2 == 0)
            return quote;
        at = quote + 1;
    }
}

// Where the string whose opening quote is just before `at` closes, and whether it has no
// escape (its text is then its bytes): most strings have none, and then the first quote
// is the closing one.
struct StringClose {
    std::size_t quote;
    bool plain;
};
StringClose string_close(std::string_view bytes, std::size_t at)
{
    const std::size_t stop = find_either(bytes, at, '"', '\\');
    if (stop >= bytes.size() || bytes[stop] == '"')
        return {stop, true};
    return {string_end(bytes, stop), false};
}

// Where the value starting at `at`, not a string, ends: a container's closing bracket plus
// one, a number or literal at the comma or brace after it (neither occurs in one).
std::size_t value_end(std::string_view bytes, std::size_t at)
{
    if (at >= bytes.size())
        return bytes.size();
    if (bytes[at] == '{' || bytes[at] == '[') {
        std::size_t depth = 0;
        while (at < bytes.size()) {
            const char c = bytes[at];
            if (c == '"') {
                at = string_end(bytes, at + 1) + 1;
                continue;
            }
            if (c == '{' || c == '[')
                ++depth;
            else if ((c == '}' || c == ']') && --depth == 0)
                return at + 1;
            ++at;
        }
        return bytes.size();
    }
    return find_either(bytes, at, ',', '}');
}

// The four hex digits at `p` as a UTF-16 unit, all four at once: a digit's low four bits
// are its value, and a letter's (0x41 to 0x46, 0x61 to 0x66, bit 6 set) its value less nine.
std::uint32_t u_escape(const char *p)
{
    const auto byte = [p](int k) { return std::uint32_t(static_cast<unsigned char>(p[k])); };
    // The first digit in the lowest byte (one load where the machine is little-endian).
    const std::uint32_t digits = byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
    const std::uint32_t values = (digits & 0x0F0F0F0Fu) + 9 * ((digits >> 6) & 0x01010101u);
    // Two digits to a byte, in the lowest and the third byte.
    const std::uint32_t pairs = ((values & 0x000F000Fu) << 4) | ((values >> 8) & 0x000F000Fu);
    return ((pairs & 0xFFu) << 8) | ((pairs >> 16) & 0xFFu);
}

// Whether the `n` bytes at `a` and at `b` are the same: without a call for names of up to
// eight bytes, as the record's are, a short one byte by byte and a longer one by comparing
// its first four and its last four.
bool same_bytes(const char *a, const char *b, std::size_t n)
{
    const auto four = [](const char *p) {
        std::uint32_t bytes;
        std::memcpy(&bytes, p, sizeof bytes);
        return bytes;
    };
    if (n < 4)
        return std::equal(a, a + n, b);
    if (n <= 8)
        return four(a) == four(b) && four(a + n - 4) == four(b + n - 4);
    return std::memcmp(a, b, n) == 0;
}

// Which of `names` the member name whose opening quote is at `at` is, or names.size() for
// none. The asked names hold no quote or backslash, so an asked name is written as its
// bytes, followed by the closing quote.
std::size_t asked_index(std::string_view object, std::size_t at, std::span<const std::string_view> names)
{
    const std::string_view rest = object.substr(at + 1);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string_view name = names[i];
        if (rest.size() > name.size() && rest[name.size()] == '"' && same_bytes(rest.data(), name.data(), name.size()))
            return i;
    }
    return names.size();
}

} // namespace

void find_written_members(std::string_view object, std::span<const std::string_view> names, std::span<MemberText> found)
{
    for (MemberText &text : found)
        text = {};
    // {"name": value, "name": value}
    // Of a name given twice the last value counts; but the check never takes an object with a
    // name given twice for the written form (the writer keeps one member of each name), so
    // here each name comes once and the reading stops once it has found every asked name.
    std::size_t unfound = names.size();
    std::size_t at = 1;
    while (unfound > 0 && at < object.size() && object[at] == '"') {
        const std::size_t i = asked_index(object, at, names);
        const std::size_t nameEnd = i < names.size() ? at + 1 + names[i].size() : string_close(object, at + 1).quote;
        const std::size_t valueStart = nameEnd + 1 + written_form::kNameSeparator.size(); // past the quote too
        if (valueStart >= object.size())
            return;
        if (object[valueStart] != '"') {
            const std::size_t end = value_end(object, valueStart);
            if (i < names.size()) {
                found[i] = {object.substr(valueStart, end - valueStart), false};
                --unfound;
            }
            at = end + written_form::kItemSeparator.size();
            continue;
        }
        const auto [close, plain] = string_close(object, valueStart + 1);
        if (i < names.size()) {
            found[i] = {object.substr(valueStart + 1, close - valueStart - 1), !plain};
            --unfound;
        }
        at = close + 1 + written_form::kItemSeparator.size();
    }
}

std::string decode_written_string(std::string_view written, std::size_t mostCharacters)
{
    // No escape decodes to more bytes than it takes (six for at most three, twelve for a
    // surrogate pair's four), and a written string's other bytes are ASCII, one character each:
    // the text takes no more than the written bytes, nor than four bytes a character. Room
    // only for the characters asked: a long cell is shown by its beginning, repaint after
    // repaint.
    constexpr std::size_t kMostBytesPerCharacter = 4;
    std::string out(mostCharacters < written.size() / kMostBytesPerCharacter ? kMostBytesPerCharacter * mostCharacters
                                                                             : written.size(),
                    '\0');
    char *const first = out.data();
    char *to = first;
    const char *at = written.data();
    const char *const end = at + written.size();
    for (std::size_t characters = 0; at < end && characters < mostCharacters;) {
        if (*at != '\\') {
            const std::size_t from = std::size_t(at - written.data());
            const std::size_t plain
                = std::min(find_either(written, from, '\\', '\\') - from, mostCharacters - characters);
            std::memcpy(to, at, plain);
            to += plain;
            at += plain;
            characters += plain;
            continue;
        }
        ++characters;
        if (end - at < 2)
            break;
        const char letter = at[1];
        if (letter != 'u') {
            *to++ = written_form::short_escaped(letter);
            at += 2;
            continue;
        }
        if (end - at < 6)
            break;
        std::uint32_t unit = u_escape(at + 2);
        at += 6;
        // A high surrogate is always followed by its low half in a checked text.
        if (written_form::is_high_surrogate(unit) && end - at >= 6 && at[0] == '\\' && at[1] == 'u') {
            unit = written_form::from_surrogates(unit, u_escape(at + 2));
            at += 6;
        }
        to = utf8::write_code_point(to, unit);
    }
    out.resize(std::size_t(to - first));
    return out;
}

} // namespace quillock
