#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace quillock {

// A strict check of one JSON text (RFC 8259) that arrives in pieces, about three times as fast as
// the parser because it builds nothing and converts nothing: no byte-order mark, UTF-8
// only (no overlong forms, surrogates or code points past U+10FFFF), escapes with every
// surrogate escape paired, the number grammar, at most kMaxJsonDepth levels of nesting and
// nothing after the value. It accepts exactly the texts parse_json accepts, down to the
// exponents the parser refuses (an exponent that, with the digits it shifts, passes the
// range of an int). It only tells whether the text is sound: naming a fault is the parser's.
//
// A piece may end anywhere, inside a character, an escape, a number or a literal.
class JsonValidator {
public:
    JsonValidator();

    // Checks the next piece. False once the text is known to be faulty; then it stays so.
    bool feed(std::string_view piece);
    // The text has ended: whether it was sound, one whole value and white space around it.
    bool finish();

    // The whole text at once.
    static bool valid(std::string_view text);

    // Once a fault is found: the offset of a byte at most a few bytes from where the parser
    // reports it (of a number refused for its exponent, its first digit).
    std::uint64_t faultNear() const { return faultNear_; }

private:
    enum class State : std::uint8_t;

    const char *run(const char *p, const char *end);
    const char *string(const char *p, const char *end);
    const char *escape(const char *p, const char *end);
    const char *number(const char *p, const char *end);
    bool openContainer(bool isObject, const char *p);
    bool closeContainer(bool isObject, const char *p);
    void valueDone();
    void startNumber(const char *p, bool negative);
    void keepIntegerDigits(const char *from, const char *to);
    void endIntegerPart(const char *digitsEnd);
    void fractionDigit(unsigned digit);
    bool endNumber();
    void fail(const char *at);
    void failAt(std::uint64_t offset);

    State state_;
    bool failed_ = false;
    std::uint64_t faultNear_ = 0;
    bool inKey_ = false;
    std::uint64_t offset_ = 0; // of the current piece in the text
    std::uint64_t known_ = 0;  // how much of the text has arrived, the current piece included
    const char *pieceStart_ = nullptr;

    // The open containers, innermost last: true for an object.
    std::vector<bool> containers_;

    // In an escape or a character cut by a piece's end.
    std::uint32_t unit_ = 0;    // the \u escape's digits so far
    int hexLeft_ = 0;           // its digits still due
    bool lowHalf_ = false;      // it is the low half of a surrogate pair
    int continuationLeft_ = 0;  // UTF-8 continuation bytes still due
    unsigned char nextLow_ = 0; // the range of the next one
    unsigned char nextHigh_ = 0;
    const char *literalRest_ = nullptr; // what a literal still has to spell

    // The number being read: what the parser computes of it to decide whether its exponent
    // is in range. See number() for the rules.
    struct Number {
        bool negative = false;
        bool zero = false;       // the integer part is 0
        std::uint64_t start = 0; // offset of its first digit
        std::uint64_t intDigits = 0;
        char intPrefix[20] = {}; // the integer part's first digits
        int intPrefixSize = 0;
        const char *runStart = nullptr; // where the integer digits start in this piece
        bool saturated = false;         // the integer part fills the parser's 64 bits
        std::uint64_t slowMant = 0;
        std::int64_t slowBias = 0;
        bool slowCounting = true;
        int fastDigits = 0; // n1 of the parser's quick path: integer digits up to 16
        std::uint64_t fastMant = 0;
        std::int64_t fastBias = 0;
        bool fastCounting = true;
        std::uint64_t fracDigits = 0;
        bool hasExponent = false;
        bool exponentNegative = false;
        std::int64_t exponent = 0;
    } number_;

    // Numbers whose verdict depends on whether the text goes on for 33 bytes after their
    // first digit, as the parser's quick path then takes them: where the number starts, and
    // whether the quick path refuses it.
    struct Pending {
        std::uint64_t numberStart;
        bool quickRefuses;
    };
    std::vector<Pending> pending_;
};

} // namespace quillock
