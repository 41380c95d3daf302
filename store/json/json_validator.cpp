#include "store/json/json_validator.h"

#include "store/json/json_limits.h"
#include "store/json/processor.h"
#include "store/json/written_form.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <span>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace quillock {

enum class JsonValidator::State : std::uint8_t {
    Value,         // a value is due: at the start, after a colon, after a comma in an array
    ValueOrClose,  // after '[': a value or ']'
    NameOrClose,   // after '{': a member name or '}'
    Name,          // after a comma in an object: a member name
    Colon,         // after a member name
    AfterValue,    // in a container after a value: a comma or its closing bracket
    Done,          // after the top-level value: white space only
    String,        // between the quotes of a string
    Escape,        // after a backslash
    Hex,           // the digits of a \u escape
    LowBackslash,  // after the high half of a surrogate pair: its low half's backslash
    LowU,          // and its u
    Continuation,  // the continuation bytes of a UTF-8 character
    Literal,       // inside true, false or null
    Minus,         // after a number's minus sign
    Zero,          // after an integer part that is 0
    Integer,       // in the digits of an integer part
    Point,         // after the decimal point
    Fraction,      // in the digits after it
    ExponentSign,  // after the e
    ExponentFirst, // after the exponent's sign
    Exponent,      // in the exponent's digits
};

namespace {

constexpr bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Bytes that stand for themselves in a string as written: not the quote, the backslash, a
// control character, DEL (valid, but escaped by the writer) or a byte of a multi-byte
// character.
constexpr std::array<bool, 256> kPlain = [] {
    std::array<bool, 256> table{};
    for (int c = 0x20; c < 0x7F; ++c)
        table[std::size_t(c)] = c != '"' && c != '\\';
    return table;
}();

// A hex digit's value, plus kUppercase for an uppercase one (which the writer never
// writes), or -1.
constexpr int kUppercase = 16;
constexpr std::array<std::int8_t, 256> kHex = [] {
    std::array<std::int8_t, 256> table{};
    for (auto &value : table)
        value = -1;
    for (int c = '0'; c <= '9'; ++c)
        table[std::size_t(c)] = std::int8_t(c - '0');
    for (int c = 'a'; c <= 'f'; ++c)
        table[std::size_t(c)] = std::int8_t(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c)
        table[std::size_t(c)] = std::int8_t(c - 'A' + 10 + kUppercase);
    return table;
}();

inline int hex(char c) { return kHex[static_cast<unsigned char>(c)]; }

// The four hex digits at p as a UTF-16 unit, or -1; `uppercase` tells whether any of them was.
[[gnu::always_inline]] inline int hex4(const char *p, bool &uppercase)
{
    const int a = hex(p[0]), b = hex(p[1]), c = hex(p[2]), d = hex(p[3]);
    if ((a | b | c | d) < 0)
        return -1;
    uppercase = ((a | b | c | d) & kUppercase) != 0;
    return ((a & 15) << 12) | ((b & 15) << 8) | ((c & 15) << 4) | (d & 15);
}

bool is_high_surrogate(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(std::uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

constexpr std::array<bool, 256> kShortEscape = [] {
    std::array<bool, 256> table{};
    for (unsigned char c : std::string_view("\"\\/bfnrt"))
        table[c] = true;
    return table;
}();

inline bool is_short_escape(char c) { return kShortEscape[static_cast<unsigned char>(c)]; }

// What a UTF-8 lead byte asks of the bytes after it: how many continuation bytes, and the
// range of the first (which rules out overlong forms, surrogates and code points past
// U+10FFFF); none for a byte that cannot lead.
struct Lead {
    int continuations;
    unsigned char low;
    unsigned char high;
};

constexpr Lead lead(unsigned char c)
{
    if (c >= 0xC2 && c <= 0xDF)
        return {1, 0x80, 0xBF};
    if (c == 0xE0)
        return {2, 0xA0, 0xBF};
    if (c == 0xED)
        return {2, 0x80, 0x9F};
    if (c >= 0xE1 && c <= 0xEF)
        return {2, 0x80, 0xBF};
    if (c == 0xF0)
        return {3, 0x90, 0xBF};
    if (c >= 0xF1 && c <= 0xF3)
        return {3, 0x80, 0xBF};
    if (c == 0xF4)
        return {3, 0x80, 0x8F};
    return {0, 0, 0};
}

constexpr std::array<Lead, 256> kLead = [] {
    std::array<Lead, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[std::size_t(c)] = lead(static_cast<unsigned char>(c));
    return table;
}();

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

#if defined(__SSE2__)
// Of the 16 bytes at p, those that do not stand for themselves in a string, one bit each.
inline unsigned plain_stops(const char *p)
{
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    // Plus one, as signed bytes, the controls, DEL and every byte from 0x80 on are below the
    // space plus one.
    const __m128i stop = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'))),
        _mm_cmplt_epi8(_mm_add_epi8(bytes, _mm_set1_epi8(1)), _mm_set1_epi8(0x21)));
    return unsigned(_mm_movemask_epi8(stop));
}
#endif

// Past the run of bytes at p that stand for themselves in a string: most of every string.
const char *skip_plain(const char *p, const char *end)
{
    // Escapes come in runs, and a string often ends right after one.
    if (p < end && !kPlain[static_cast<unsigned char>(*p)])
        return p;
#if defined(__SSE2__)
    // Member names and most values are short: one look at their first 16 bytes.
    if (end - p >= 16) {
        if (const unsigned mask = plain_stops(p))
            return p + __builtin_ctz(mask);
        p += 16;
    }
    while (end - p >= 32) {
        if (const unsigned mask = plain_stops(p) | (plain_stops(p + 16) << 16))
            return p + __builtin_ctz(mask);
        p += 32;
    }
    while (end - p >= 16) {
        if (const unsigned mask = plain_stops(p))
            return p + __builtin_ctz(mask);
        p += 16;
    }
#endif
    while (p < end && kPlain[static_cast<unsigned char>(*p)])
        ++p;
    return p;
}

// Runs of \u escapes as the writer spells them: lowercase hex digits and a unit that is
// neither a surrogate nor ASCII (which the writer spells otherwise or not at all).
#if defined(__SSE2__)
// The escapes' bytes in a block that holds `count` of them from its first byte on, six bytes
// apart: bit i for byte i, `bits` the bits of one escape.
constexpr std::uint32_t every_escape(std::uint32_t bits, int count)
{
    std::uint32_t all = 0;
    for (int i = 0; i < count; ++i)
        all |= bits << (6 * i);
    return all;
}

// The bytes of a block of escapes that are not as written, from masks of its bytes: the
// backslashes and u's in their places, hex digits (lowercase), 0, 8 or more as a digit, d.
template <int kCount>
[[gnu::always_inline]] inline std::uint32_t u_escape_faults(std::uint32_t marked, std::uint32_t hex, std::uint32_t zero,
                                                            std::uint32_t eightOrMore, std::uint32_t d)
{
    // Marked at a unit's first digit: a unit below 0x80 (00 and a digit below 8), or a
    // surrogate (d and a digit of 8 or more).
    const std::uint32_t ascii = zero & (zero >> 1) & ~(eightOrMore >> 2);
    const std::uint32_t surrogate = d & (eightOrMore >> 1);
    return (~marked & every_escape(0x3, kCount)) | (~hex & every_escape(0x3C, kCount))
        | ((ascii | surrogate) & every_escape(0x4, kCount));
}

// Past the escapes as written that begin the block, given its faults: none, or those before
// the first fault.
template <int kCount>
const char *past_written(const char *p, std::uint32_t faults)
{
    faults &= every_escape(0x3F, kCount);
    return p + (faults == 0 ? 6 * kCount : 6 * (__builtin_ctz(faults) / 6));
}

// The two escapes the 16 bytes at p would hold.
[[gnu::always_inline]] inline std::uint32_t u_escape_pair_faults(const char *p)
{
    const __m128i marks = _mm_setr_epi8('\\', 'u', 0, 0, 0, 0, '\\', 'u', 0, 0, 0, 0, 0, 0, 0, 0);
    // Shifted so that the digits, or the letters a to f, are the lowest signed bytes.
    const __m128i toDigits = _mm_set1_epi8(char(0x80 - '0'));
    const __m128i pastDigits = _mm_set1_epi8(char(0x80 + 10));
    const __m128i toLetters = _mm_set1_epi8(char(0x80 - 'a'));
    const __m128i pastLetters = _mm_set1_epi8(char(0x80 + 6));
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const auto mask = [](__m128i bytes) { return std::uint32_t(_mm_movemask_epi8(bytes)); };
    return u_escape_faults<2>(mask(_mm_cmpeq_epi8(v, marks)),
                              mask(_mm_or_si128(_mm_cmplt_epi8(_mm_add_epi8(v, toDigits), pastDigits),
                                                _mm_cmplt_epi8(_mm_add_epi8(v, toLetters), pastLetters))),
                              mask(_mm_cmpeq_epi8(v, _mm_set1_epi8('0'))), mask(_mm_cmpgt_epi8(v, _mm_set1_epi8('7'))),
                              mask(_mm_cmpeq_epi8(v, _mm_set1_epi8('d'))));
}

#if defined(__x86_64__)
// The five escapes the 32 bytes at p would hold, with AVX2.
[[gnu::target("avx2"), gnu::always_inline]] inline std::uint32_t u_escape_block_faults(const char *block)
{
    const __m256i marks = _mm256_setr_epi8('\\', 'u', 0, 0, 0, 0, '\\', 'u', 0, 0, 0, 0, '\\', 'u', 0, 0, 0, 0, '\\',
                                           'u', 0, 0, 0, 0, '\\', 'u', 0, 0, 0, 0, 0, 0);
    const __m256i toDigits = _mm256_set1_epi8(char(0x80 - '0'));
    const __m256i pastDigits = _mm256_set1_epi8(char(0x80 + 10));
    const __m256i toLetters = _mm256_set1_epi8(char(0x80 - 'a'));
    const __m256i pastLetters = _mm256_set1_epi8(char(0x80 + 6));
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(block));
    const std::uint32_t faults
        = u_escape_faults<5>(std::uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, marks))),
                             std::uint32_t(_mm256_movemask_epi8(
                                 _mm256_or_si256(_mm256_cmpgt_epi8(pastDigits, _mm256_add_epi8(v, toDigits)),
                                                 _mm256_cmpgt_epi8(pastLetters, _mm256_add_epi8(v, toLetters))))),
                             std::uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('0')))),
                             std::uint32_t(_mm256_movemask_epi8(_mm256_cmpgt_epi8(v, _mm256_set1_epi8('7')))),
                             std::uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('d')))));
    return faults & every_escape(0x3F, 5);
}

// Where a fault or the end of the piece stops a run, with AVX2.
[[gnu::target("avx2")]] const char *skip_written_u_escapes_avx2(const char *p, const char *end)
{
    // Ten at a time while 62 bytes are left, which holds most runs whole: where the run ends
    // is found without a guess at its length.
    while (end - p >= 30 + 32) {
        const std::uint64_t both = u_escape_block_faults(p) | std::uint64_t(u_escape_block_faults(p + 30)) << 30;
        if (both != 0)
            return p + 6 * (__builtin_ctzll(both) / 6);
        p += 60;
    }
    // Then five at a time while 32 are.
    while (end - p >= 32) {
        const char *const past = past_written<5>(p, u_escape_block_faults(p));
        if (past != p + 30)
            return past;
        p = past;
    }
    return p;
}

#endif

// Past the run of such escapes at p: whatever else stops it is left for the exact code. With
// AVX2 ten or five at a time while 32 bytes are left; then two at a time while 16 are.
const char *skip_written_u_escapes(const char *p, const char *end)
{
#if defined(__x86_64__)
    if (kHasAvx2 && end - p >= 32) {
        p = skip_written_u_escapes_avx2(p, end);
        if (end - p >= 32) // stopped by something not as written
            return p;
    }
#endif
    while (end - p >= 16) {
        const char *const past = past_written<2>(p, u_escape_pair_faults(p));
        if (past != p + 12)
            return past;
        p = past;
    }
    return p;
}
#else
// Past the run of such escapes at p, one at a time.
const char *skip_written_u_escapes(const char *p, const char *end)
{
    while (end - p >= 6 && p[0] == '\\' && p[1] == 'u') {
        std::uint32_t unit = 0;
        for (int i = 2; i < 6; ++i) {
            const std::uint8_t digit = written_form::hex_value(p[i]);
            if (digit > 15)
                return p;
            unit = unit * 16 + digit;
        }
        if (unit < 0x80 || (unit >= 0xD800 && unit <= 0xDFFF))
            return p;
        p += 6;
    }
    return p;
}
#endif

// Past the run of digits at p: most of a record that is not its remark.
#if defined(__SSE2__)
// The bytes of the 16 at p that are not digits: a digit plus 70 is 118 to 127, every other
// byte plus 70 is below 118 as a signed byte.
[[gnu::always_inline]] inline std::uint64_t not_digits(const char *p)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    return std::uint32_t(_mm_movemask_epi8(_mm_cmplt_epi8(_mm_add_epi8(v, _mm_set1_epi8(70)), _mm_set1_epi8(118))));
}
#endif

const char *skip_digits(const char *p, const char *end)
{
#if defined(__SSE2__)
    // 64 bytes at a time, which hold almost every number whole: its end is found without a
    // guess at its length.
    while (end - p >= 64) {
        const std::uint64_t stops
            = not_digits(p) | not_digits(p + 16) << 16 | not_digits(p + 32) << 32 | not_digits(p + 48) << 48;
        if (stops != 0)
            return p + __builtin_ctzll(stops);
        p += 64;
    }
    while (end - p >= 16) {
        const std::uint64_t stops = not_digits(p);
        if (stops != 0)
            return p + __builtin_ctzll(stops);
        p += 16;
    }
#endif
    while (p < end && is_digit(*p))
        ++p;
    return p;
}

const char *skip_space(const char *p, const char *end)
{
    while (p < end && is_space(*p))
        ++p;
    return p;
}

// The rest of a string from p, just past its opening quote, when it is sound and as written
// and made only of bytes that stand for themselves and of the escapes the quick run takes:
// its closing quote; otherwise nullptr.
const char *written_string_end(const char *p, const char *end)
{
    for (;;) {
        p = skip_plain(p, end);
        if (p == end)
            return nullptr;
        if (*p == '"')
            return p;
        if (*p != '\\')
            return nullptr;
        const char *const past = skip_written_u_escapes(p, end);
        if (past == p)
            return nullptr;
        p = past;
    }
}

// Past an integer at p with neither fraction nor exponent, which the parser always accepts
// and the scanner takes as written; nullptr when p holds no integer. A digit after a leading
// 0 is left for what follows.
const char *written_integer_end(const char *p, const char *end)
{
    if (p < end && *p == '-')
        ++p;
    if (p == end || !is_digit(*p))
        return nullptr;
    return *p == '0' ? p + 1 : skip_digits(p, end);
}

// Whether the bytes at p begin with `known`, a name as RecordNames keeps it, where more than
// its bytes lie before `end`: one compare of sixteen bytes for the usual short names.
[[gnu::always_inline]] inline bool begins_with_name(const char *p, const char *end, std::string_view known)
{
#if defined(__SSE2__)
    if (known.size() <= RecordNames::kReadable && end - p >= 16) {
        const __m128i text = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i name = _mm_loadu_si128(reinterpret_cast<const __m128i *>(known.data()));
        const unsigned same = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(text, name)));
        const unsigned wanted = (1u << known.size()) - 1;
        return (same & wanted) == wanted;
    }
#endif
    return std::memcmp(p, known.data(), known.size()) == 0;
}

// Past the object at p, the usual record, when it lies whole before `end`, is sound and is in
// the written form: its members' values strings and integers, its names all different, and
// nothing else. Otherwise nullptr, and the exact code takes the object from its brace: this
// only ever accepts what that code accepts as sound and as written. A name in the place it
// has in `known`, the last record's names, is taken as those bytes; a record taken here whose
// names were not all those leaves its own in `known`.
const char *skip_written_record(const char *p, const char *end, RecordNames &known)
{
    std::array<std::string_view, RecordNames::kMostNames> names;
    std::size_t count = 0;
    bool namesKnown = true; // every name so far is the known one in its place
    ++p;                    // the brace
    for (;;) {
        if (p == end || *p != '"' || count == names.size())
            return nullptr;
        const std::string_view knownName = namesKnown ? known.written(count) : std::string_view();
        // The known name, and the value's first byte.
        if (!knownName.empty() && std::size_t(end - p) > knownName.size() && begins_with_name(p, end, knownName)) {
            names[count] = known.name(count);
            ++count;
            p += knownName.size();
        } else {
            namesKnown = false;
            const char *const nameEnd = written_string_end(p + 1, end);
            // The name, a colon and a space, and the value's first byte.
            if (nameEnd == nullptr || end - nameEnd < 4 || nameEnd[1] != ':' || nameEnd[2] != ' ')
                return nullptr;
            names[count++] = std::string_view(p + 1, std::size_t(nameEnd - (p + 1)));
            p = nameEnd + 3;
        }
        if (*p == '"') {
            const char *const valueEnd = written_string_end(p + 1, end);
            if (valueEnd == nullptr)
                return nullptr;
            p = valueEnd + 1;
        } else {
            p = written_integer_end(p, end);
            if (p == nullptr)
                return nullptr;
        }
        if (p == end)
            return nullptr;
        if (*p == '}')
            break;
        if (end - p < 2 || p[0] != ',' || p[1] != ' ')
            return nullptr;
        p += 2;
    }
    // Known names are all different; a record with fewer of them leaves them all known.
    if (namesKnown)
        return p + 1;
    // Names given twice, which the writer merges; a record's few names mostly differ in
    // length or in their first byte.
    for (std::size_t i = 1; i < count; ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            const std::string_view a = names[i], b = names[j];
            if (a.size() == b.size() && (a.empty() || (a.front() == b.front() && a == b)))
                return nullptr;
        }
    }
    known.keep(std::span(names.data(), count));
    return p + 1;
}

// The parser reads a number on its quick path when at least this many bytes of the text
// follow its first digit: digits, a point and digits.
constexpr std::uint64_t kQuickPathBytes = 16 + 1 + 16;

// The largest mantissa the parser still adds a digit after the decimal point to.
constexpr std::uint64_t kMaxExactMantissa = 9007199254740991; // 2^53 - 1

} // namespace

JsonValidator::JsonValidator()
    : state_(State::Value)
{
}

JsonValidator::JsonValidator(const ElementScanner::Sink *elements)
    : state_(State::Value)
    , elements_(elements)
{
}

void JsonValidator::fail(const char *at) { failAt(offset_ + std::uint64_t(at - pieceStart_)); }

void JsonValidator::failAt(std::uint64_t offset)
{
    if (!failed_)
        faultNear_ = offset;
    failed_ = true;
}

bool JsonValidator::valid(std::string_view text)
{
    JsonValidator validator;
    return validator.feed(text) && validator.finish();
}

bool JsonValidator::feed(std::string_view piece)
{
    if (failed_ || piece.empty())
        return !failed_;
    const char *const begin = piece.data();
    const char *const end = begin + piece.size();
    pieceStart_ = begin;
    known_ = offset_ + piece.size();
    if (state_ == State::Integer)
        number_.runStart = begin;
    keyStart_ = begin;
    run(begin, end);
    if (!failed_ && state_ == State::Integer)
        keepIntegerDigits(number_.runStart, end);
    if (inElement_ && !failed_) {
        // The element goes on in the next piece: what it has so far is gathered.
        carry_.append(carried_ ? begin : elementStart_, end);
        carried_ = true;
        if (collectingKey_) {
            key_.append(keyStart_, end);
            keyCarried_ = true;
        }
        holdNamesOfPiece();
    }
    offset_ += piece.size();
    // Numbers waiting for the text to reach 33 bytes past their first digit.
    if (!failed_ && !pending_.empty()) {
        for (const Pending &p : pending_) {
            if (p.numberStart + kQuickPathBytes <= offset_ && p.quickRefuses)
                failAt(p.numberStart);
        }
        std::erase_if(pending_, [this](const Pending &p) { return p.numberStart + kQuickPathBytes <= offset_; });
    }
    return !failed_;
}

bool JsonValidator::finish()
{
    if (failed_)
        return false;
    switch (state_) {
    case State::Zero:
    case State::Integer:
    case State::Fraction:
    case State::Exponent:
        // A number that is the whole text ends with it.
        if (depth_ != 0) {
            failAt(known_);
            return false;
        }
        if (!endNumber())
            return false;
        valueDone(nullptr); // the whole text, not an element
        break;
    default:
        break;
    }
    // The text never reached the bytes that would have sent the parser down its quick path.
    for (const Pending &p : pending_) {
        if (!p.quickRefuses)
            failAt(p.numberStart);
    }
    pending_.clear();
    if (!failed_ && state_ != State::Done)
        failAt(known_); // the text ended inside its value
    return !failed_;
}

const char *JsonValidator::run(const char *p, const char *end)
{
    while (p < end && !failed_) {
        switch (state_) {
        case State::Value:
        case State::ValueOrClose: {
            p = inElement_ ? spaceInElement(p, end) : skip_space(p, end);
            if (p == end)
                break;
            const char c = *p;
            if (elements_) {
                if (depth_ == 0)
                    topIsArray_ = c == '[';
                else if (depth_ == 1 && topIsArray_ && c != ']')
                    beginElement(p);
            }
            switch (c) {
            case '"':
                inKey_ = false;
                state_ = State::String;
                p = string(p + 1, end);
                break;
            case '{':
                // An element of the top-level array that is a record as written, in one go.
                if (depth_ == 1 && !innermostIsObject()) {
                    if (const char *past = skip_written_record(p, end, recordNames_)) {
                        for (;;) {
                            p = past;
                            state_ = State::AfterValue;
                            if (inElement_)
                                endElement(p);
                            // And the records as written that follow it, as the writer separates them.
                            if (end - p < 3 || p[0] != ',' || p[1] != ' ' || p[2] != '{')
                                break;
                            past = skip_written_record(p + 2, end, recordNames_);
                            if (past == nullptr)
                                break;
                            if (elements_)
                                beginElement(p + 2);
                        }
                        break;
                    }
                }
                if (openContainer(true, p))
                    state_ = State::NameOrClose;
                ++p;
                break;
            case '[':
                if (openContainer(false, p))
                    state_ = State::ValueOrClose;
                ++p;
                break;
            case ']':
                if (state_ == State::ValueOrClose)
                    closeContainer(false, p, p + 1);
                else
                    fail(p);
                ++p;
                break;
            case 't':
                literalRest_ = "rue";
                state_ = State::Literal;
                ++p;
                break;
            case 'f':
                literalRest_ = "alse";
                state_ = State::Literal;
                ++p;
                break;
            case 'n':
                literalRest_ = "ull";
                state_ = State::Literal;
                ++p;
                break;
            case '-':
                startNumber(p + 1, true);
                state_ = State::Minus;
                ++p;
                break;
            default:
                if (!is_digit(c)) {
                    fail(p);
                    break;
                }
                startNumber(p, false);
                if (c == '0') {
                    number_.zero = true;
                    number_.intDigits = 1;
                    state_ = State::Zero;
                    ++p;
                } else {
                    state_ = State::Integer;
                    p = number(p, end);
                }
                break;
            }
            break;
        }
        case State::NameOrClose:
        case State::Name:
            p = inElement_ ? spaceInElement(p, end) : skip_space(p, end);
            if (p == end)
                break;
            if (*p == '"') {
                inKey_ = true;
                state_ = State::String;
                startKey(p + 1);
            } else if (*p == '}' && state_ == State::NameOrClose) {
                closeContainer(true, p, p + 1);
            } else {
                fail(p);
            }
            ++p;
            break;
        case State::Colon:
            p = inElement_ ? spaceInElement(p, end) : skip_space(p, end);
            if (p == end)
                break;
            if (*p++ == ':') {
                state_ = State::Value;
                spaceDue_ = inElement_;
            } else {
                fail(p);
            }
            break;
        case State::AfterValue:
            p = inElement_ ? spaceInElement(p, end) : skip_space(p, end);
            if (p == end)
                break;
            switch (*p++) {
            case ',':
                if (!innermostIsObject()) {
                    state_ = State::Value;
                    spaceDue_ = inElement_;
                } else if (end - p >= 2 && p[0] == ' ' && p[1] == '"') {
                    // The next member's name, as written.
                    inKey_ = true;
                    state_ = State::String;
                    startKey(p + 2);
                    p = string(p + 2, end);
                } else {
                    state_ = State::Name;
                    spaceDue_ = inElement_;
                }
                break;
            case '}':
                closeContainer(true, p, p);
                break;
            case ']':
                closeContainer(false, p, p);
                break;
            default:
                fail(p);
            }
            break;
        case State::Done:
            p = skip_space(p, end);
            if (p != end)
                fail(p);
            break;
        case State::String:
            p = string(p, end);
            break;
        case State::Escape:
        case State::Hex:
        case State::LowBackslash:
        case State::LowU:
            p = escape(p, end);
            break;
        case State::Continuation: {
            const auto c = static_cast<unsigned char>(*p++);
            if (c < nextLow_ || c > nextHigh_) {
                fail(p);
                break;
            }
            nextLow_ = 0x80;
            nextHigh_ = 0xBF;
            if (--continuationLeft_ == 0)
                state_ = State::String;
            break;
        }
        case State::Literal:
            while (p < end && *literalRest_ != '\0') {
                if (*p++ != *literalRest_++) {
                    fail(p);
                    break;
                }
            }
            if (*literalRest_ == '\0' && !failed_)
                valueDone(p);
            break;
        case State::Minus:
        case State::Zero:
        case State::Integer:
        case State::Point:
        case State::Fraction:
        case State::ExponentSign:
        case State::ExponentFirst:
        case State::Exponent:
            p = number(p, end);
            break;
        }
    }
    return p;
}

bool JsonValidator::openContainer(bool isObject, const char *p)
{
    if (depth_ >= kMaxJsonDepth) {
        fail(p);
        return false;
    }
    std::uint64_t &word = containers_[depth_ / 64];
    const std::uint64_t bit = std::uint64_t(1) << (depth_ % 64);
    word = isObject ? word | bit : word & ~bit;
    ++depth_;
    if (isObject && inElement_)
        objectNames_.push_back(names_.size());
    return true;
}

bool JsonValidator::closeContainer(bool isObject, const char *p, const char *after)
{
    if (depth_ == 0 || innermostIsObject() != isObject) {
        fail(p);
        return false;
    }
    if (isObject && inElement_)
        closeObjectNames();
    --depth_;
    valueDone(after);
    return true;
}

void JsonValidator::valueDone(const char *end)
{
    state_ = depth_ == 0 ? State::Done : State::AfterValue;
    if (inElement_ && depth_ == 1)
        endElement(end);
}

void JsonValidator::beginElement(const char *at)
{
    inElement_ = true;
    element_ = ElementText{{}, true};
    elementStart_ = at;
    carried_ = false;
    spaceDue_ = false;
    collectingKey_ = false;
    names_.clear();
    namesInPiece_ = 0;
    if (!heldNames_.empty())
        heldNames_.clear();
    objectNames_.clear();
}

void JsonValidator::endElement(const char *end)
{
    if (carried_) {
        carry_.append(pieceStart_, end);
        element_.bytes = carry_;
    } else {
        element_.bytes = std::string_view(elementStart_, std::size_t(end - elementStart_));
    }
    inElement_ = false;
    ++elementsFound_;
    (*elements_)(element_);
    // An element larger than a piece was gathered whole: its memory goes with it.
    constexpr std::size_t kKeptCarry = 1 << 20;
    if (carry_.capacity() > kKeptCarry)
        std::string().swap(carry_);
    carry_.clear();
    carried_ = false;
}

// White space inside an element: the writer puts one space after a comma or a colon and no
// other.
const char *JsonValidator::spaceInElement(const char *p, const char *end)
{
    if (spaceDue_) {
        if (p == end)
            return p;
        spaceDue_ = false;
        if (*p == ' ')
            ++p;
        else
            notWritten();
    }
    const char *const after = skip_space(p, end);
    if (after != p)
        notWritten();
    return after;
}

void JsonValidator::startKey(const char *contentStart)
{
    collectingKey_ = findingForm();
    if (!collectingKey_)
        return;
    keyStart_ = contentStart;
    if (keyCarried_) {
        key_.clear();
        keyCarried_ = false;
    }
}

void JsonValidator::endKey(const char *closingQuote)
{
    if (!collectingKey_)
        return;
    collectingKey_ = false;
    if (!element_.inWrittenForm)
        return;
    if (!keyCarried_) {
        names_.emplace_back(keyStart_, std::size_t(closingQuote - keyStart_));
        return;
    }
    key_.append(keyStart_, closingQuote);
    names_.emplace_back(heldNames_.emplace_back(key_));
}

void JsonValidator::closeObjectNames()
{
    const std::size_t first = objectNames_.back();
    objectNames_.pop_back();
    if (first > names_.size()) // names stopped being kept inside this object
        return;
    // The writer keeps one member of each name.
    if (element_.inWrittenForm
        && written_form::has_duplicate_names(names_.begin() + std::ptrdiff_t(first), names_.end()))
        notWritten();
    names_.resize(first);
    namesInPiece_ = std::min(namesInPiece_, first);
}

// The element goes on in the next piece: the names that lie in this one are copied out of it.
void JsonValidator::holdNamesOfPiece()
{
    for (std::size_t i = namesInPiece_; i < names_.size(); ++i)
        names_[i] = heldNames_.emplace_back(names_[i]);
    namesInPiece_ = names_.size();
}

// A \u escape's unit, as the writer would spell it or not.
void JsonValidator::escapedUnit(std::uint32_t unit, bool uppercase)
{
    if (uppercase || !written_form::u_escaped(unit))
        notWritten();
}

const char *JsonValidator::string(const char *p, const char *end)
{
    for (;;) {
        p = skip_plain(p, end);
        if (p == end)
            return p;
        const auto c = static_cast<unsigned char>(*p);
        if (c == '"') {
            if (!inKey_) {
                valueDone(p + 1);
                return p + 1;
            }
            endKey(p);
            // A name as written is followed by a colon and a space, and its value.
            if (end - p >= 3 && p[1] == ':' && p[2] == ' ') {
                state_ = State::Value;
                return p + 3;
            }
            state_ = State::Colon;
            return p + 1;
        }
        if (c == '\\') {
            // Most escapes lie whole in the piece, a surrogate pair's two included: taken in one go.
            constexpr std::ptrdiff_t kLongestEscape = 12;
            if (end - p < kLongestEscape) {
                state_ = State::Escape;
                return p + 1;
            }
            if (is_short_escape(p[1])) {
                if (p[1] == '/') // the writer leaves the slash as it is
                    notWritten();
                p += 2;
                continue;
            }
            if (p[1] != 'u') {
                fail(p);
                return end;
            }
            // The writer spells every character past ASCII so: they come in runs.
            const char *const unusual = skip_written_u_escapes(p, end);
            if (unusual != p) {
                p = unusual;
                continue;
            }
            do {
                bool uppercase = false;
                const int unit = hex4(p + 2, uppercase);
                if (unit < 0 || is_low_surrogate(std::uint32_t(unit))) {
                    fail(p);
                    return end;
                }
                if (inElement_)
                    escapedUnit(std::uint32_t(unit), uppercase);
                if (!is_high_surrogate(std::uint32_t(unit))) {
                    p += 6;
                    continue;
                }
                const int low = p[6] == '\\' && p[7] == 'u' ? hex4(p + 8, uppercase) : -1;
                if (low < 0 || !is_low_surrogate(std::uint32_t(low))) {
                    fail(p);
                    return end;
                }
                if (inElement_)
                    escapedUnit(std::uint32_t(low), uppercase);
                p += 12;
            } while (end - p >= kLongestEscape && p[0] == '\\' && p[1] == 'u');
            continue;
        }
        if (c == 0x7F) { // DEL, valid, but the writer escapes it
            notWritten();
            ++p;
            continue;
        }
        if (c < 0x80) { // a control character
            fail(p);
            return end;
        }
        notWritten(); // a character past ASCII, which the writer escapes
        const Lead &l = kLead[c];
        if (l.continuations == 0) {
            fail(p);
            return end;
        }
        if (end - p > l.continuations) {
            const auto first = static_cast<unsigned char>(p[1]);
            if (first < l.low || first > l.high || (l.continuations > 1 && !is_continuation(p[2]))
                || (l.continuations > 2 && !is_continuation(p[3]))) {
                fail(p);
                return end;
            }
            p += 1 + l.continuations;
            continue;
        }
        // The piece ends inside the character.
        continuationLeft_ = l.continuations;
        nextLow_ = l.low;
        nextHigh_ = l.high;
        state_ = State::Continuation;
        return p + 1;
    }
}

// An escape that the piece's end cut, byte by byte.
const char *JsonValidator::escape(const char *p, const char *end)
{
    while (p < end && !failed_) {
        const char c = *p++;
        switch (state_) {
        case State::Escape:
            if (c == 'u') {
                state_ = State::Hex;
                hexLeft_ = 4;
                unit_ = 0;
                lowHalf_ = false;
            } else if (is_short_escape(c)) {
                if (c == '/')
                    notWritten();
                state_ = State::String;
                return p;
            } else {
                fail(p);
            }
            break;
        case State::Hex: {
            const int digit = hex(c);
            if (digit < 0) {
                fail(p);
                break;
            }
            if (digit >= kUppercase)
                notWritten();
            unit_ = unit_ * 16 + std::uint32_t(digit & 15);
            if (--hexLeft_ > 0)
                break;
            if (lowHalf_ ? !is_low_surrogate(unit_) : is_low_surrogate(unit_)) {
                fail(p);
                break;
            }
            escapedUnit(unit_, false);
            state_ = !lowHalf_ && is_high_surrogate(unit_) ? State::LowBackslash : State::String;
            if (state_ == State::String)
                return p;
            break;
        }
        case State::LowBackslash:
            if (c == '\\')
                state_ = State::LowU;
            else
                fail(p);
            break;
        case State::LowU:
            if (c == 'u') {
                state_ = State::Hex;
                hexLeft_ = 4;
                unit_ = 0;
                lowHalf_ = true;
            } else {
                fail(p);
            }
            break;
        default:
            return p - 1;
        }
    }
    return p;
}

// Numbers. Every digit is kept by the reader; the parser refuses a number only for its
// exponent: when the exponent passes INT_MAX, or when, with the digits the parser's own
// reading shifts it by (its "bias"), it would leave the range of an int. That bias counts
// the integer digits past the first 19 or 20 that fit its 64-bit mantissa, less the digits
// after the point that it adds to a mantissa of at most 2^53 - 1. Its quick path, taken
// when at least 33 bytes of the text follow the first digit, adds up to 16 of those digits
// without that limit when the number has fewer than 19 digits up to there: both are
// followed, and where they disagree the text's length decides.
void JsonValidator::startNumber(const char *p, bool negative)
{
    // Only what a plain integer needs: the rest once a point or an exponent comes.
    Number &n = number_;
    n.negative = negative;
    n.zero = false;
    n.start = offset_ + std::uint64_t(p - pieceStart_);
    n.intDigits = 0;
    n.intPrefixSize = 0;
    n.runStart = p;
    n.hasExponent = false;
}

void JsonValidator::keepIntegerDigits(const char *from, const char *to)
{
    const auto room = std::ptrdiff_t(sizeof number_.intPrefix) - number_.intPrefixSize;
    const std::ptrdiff_t kept = std::min(room, to - from);
    if (kept > 0) {
        std::copy(from, from + kept, number_.intPrefix + number_.intPrefixSize);
        number_.intPrefixSize += int(kept);
    }
}

void JsonValidator::endIntegerPart(const char *digitsEnd)
{
    Number &n = number_;
    n.saturated = false;
    n.slowMant = n.fastMant = 0;
    n.slowBias = n.fastBias = 0;
    n.slowCounting = n.fastCounting = true;
    n.fastDigits = 0;
    n.fracDigits = 0;
    n.exponentNegative = false;
    n.exponent = 0;
    if (n.zero)
        return; // a mantissa of 0, nothing shifted, and the quick path's n1 is 0
    keepIntegerDigits(n.runStart, digitsEnd);
    n.fastDigits = int(std::min<std::uint64_t>(n.intDigits, 16));
    std::uint64_t mant = 0;
    for (int i = 0; i < n.intPrefixSize; ++i) {
        const char c = n.intPrefix[i];
        const bool full = n.negative ? mant > 922337203685477580ULL || (mant == 922337203685477580ULL && c > '8')
                                     : mant > 1844674407370955161ULL || (mant == 1844674407370955161ULL && c > '5');
        if (full) {
            n.saturated = true;
            n.slowBias = std::int64_t(n.intDigits) - i;
            break;
        }
        mant = 10 * mant + std::uint64_t(c - '0');
    }
    if (!n.saturated && n.intDigits > sizeof n.intPrefix) {
        n.saturated = true;
        n.slowBias = std::int64_t(n.intDigits - sizeof n.intPrefix);
    }
    n.slowMant = n.fastMant = mant;
    n.slowCounting = !n.saturated;
    n.fastCounting = !n.saturated && n.fastDigits < 16;
}

void JsonValidator::fractionDigit(unsigned digit)
{
    Number &n = number_;
    ++n.fracDigits;
    if (n.slowCounting) {
        if (n.slowMant <= kMaxExactMantissa) {
            --n.slowBias;
            n.slowMant = 10 * n.slowMant + digit;
        } else {
            n.slowCounting = false;
        }
    }
    if (n.fastCounting) {
        constexpr std::uint64_t kQuickDigits = 16;
        if (n.fracDigits <= kQuickDigits) {
            --n.fastBias;
            n.fastMant = 10 * n.fastMant + digit; // may wrap when the quick path does not apply
        } else if (n.fastDigits + kQuickDigits < 19 && n.fastMant <= kMaxExactMantissa) {
            --n.fastBias;
            n.fastMant = 10 * n.fastMant + digit;
        } else {
            n.fastCounting = false;
        }
    }
}

bool JsonValidator::endNumber()
{
    Number &n = number_;
    if (!n.hasExponent)
        return true;
    const auto outOfRange = [&n](std::int64_t bias) {
        return n.exponentNegative ? bias < std::int64_t(INT_MIN) + n.exponent
                                  : bias > std::int64_t(INT_MAX) - n.exponent;
    };
    const bool quickOwnWay = !n.saturated && n.fracDigits > 0 && n.fastDigits < 16
        && std::uint64_t(n.fastDigits) + std::min<std::uint64_t>(n.fracDigits, 16) < 19;
    const bool slowRefuses = outOfRange(n.slowBias);
    const bool quickRefuses = quickOwnWay ? outOfRange(n.fastBias) : slowRefuses;
    if (slowRefuses == quickRefuses) {
        if (slowRefuses)
            failAt(n.start);
        return !slowRefuses;
    }
    if (known_ >= n.start + kQuickPathBytes) {
        if (quickRefuses)
            failAt(n.start);
        return !quickRefuses;
    }
    pending_.push_back({n.start, quickRefuses});
    return true;
}

const char *JsonValidator::number(const char *p, const char *end)
{
    Number &n = number_;
    while (p < end && !failed_) {
        const char c = *p;
        switch (state_) {
        case State::Minus:
            if (c == '0') {
                n.zero = true;
                n.intDigits = 1;
                state_ = State::Zero;
                ++p;
            } else if (is_digit(c)) {
                n.runStart = p;
                state_ = State::Integer;
            } else {
                fail(p);
            }
            break;
        case State::Zero:
        case State::Integer: {
            const char *digitsEnd = p;
            if (state_ == State::Integer) {
                digitsEnd = skip_digits(p, end);
                n.intDigits += std::uint64_t(digitsEnd - p);
                if (digitsEnd == end)
                    return end;
            }
            const char next = *digitsEnd;
            if (next == '.') {
                endIntegerPart(digitsEnd);
                state_ = State::Point;
                return digitsEnd + 1;
            }
            if (next == 'e' || next == 'E') {
                endIntegerPart(digitsEnd);
                n.hasExponent = true;
                state_ = State::ExponentSign;
                return digitsEnd + 1;
            }
            if (endNumber())
                valueDone(digitsEnd);
            return digitsEnd;
        }
        case State::Point:
            if (!is_digit(c)) {
                fail(p);
                break;
            }
            fractionDigit(unsigned(c - '0'));
            state_ = State::Fraction;
            ++p;
            break;
        case State::Fraction:
            if (is_digit(c)) {
                if (n.slowCounting || n.fastCounting) {
                    fractionDigit(unsigned(c - '0'));
                    ++p;
                } else {
                    const char *digitsEnd = skip_digits(p, end);
                    n.fracDigits += std::uint64_t(digitsEnd - p);
                    p = digitsEnd;
                }
                break;
            }
            if (c == 'e' || c == 'E') {
                n.hasExponent = true;
                state_ = State::ExponentSign;
                return p + 1;
            }
            if (endNumber())
                valueDone(p);
            return p;
        case State::ExponentSign:
            if (c == '+' || c == '-') {
                n.exponentNegative = c == '-';
                state_ = State::ExponentFirst;
                ++p;
                break;
            }
            [[fallthrough]];
        case State::ExponentFirst:
            if (!is_digit(c)) {
                fail(p);
                break;
            }
            n.exponent = c - '0';
            state_ = State::Exponent;
            ++p;
            break;
        case State::Exponent:
            if (is_digit(c)) {
                if (n.exponent > 214748364 || (n.exponent == 214748364 && c > '7')) { // past INT_MAX
                    fail(p);
                    break;
                }
                n.exponent = 10 * n.exponent + (c - '0');
                ++p;
                break;
            }
            if (endNumber())
                valueDone(p);
            return p;
        default:
            return p;
        }
    }
    return p;
}

} // namespace quillock
