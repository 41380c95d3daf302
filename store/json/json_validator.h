#pragma once

#include "store/json/element_scanner.h"
#include "store/json/json_limits.h"
#include "store/json/record_names.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillock {

// A strict check of one JSON text (RFC 8259) that arrives in pieces, several times as fast as
// the parser because it builds nothing and converts nothing: no byte-order mark, UTF-8
// only (no overlong forms, surrogates or code points past U+10FFFF), escapes with every
// surrogate escape paired, the number grammar, at most kMaxJsonDepth levels of nesting and
// nothing after the value. It accepts exactly the texts parse_json accepts, down to the
// exponents the parser refuses (an exponent that, with the digits it shifts, passes the
// range of an int). It only tells whether the text is sound: naming a fault is the parser's.
//
// A piece may end anywhere, inside a character, an escape, a number or a literal.
//
// Given a sink, the same pass also finds the elements of a top-level array and tells of
// each whether it is in the store's written form, exactly as ElementScanner does, so that
// the text is read, checked and searched once. An element goes to the sink once the
// check has passed its last byte; one that spans pieces is gathered, and only that one,
// into a buffer of its own. Elements handed over before a later fault are not trustworthy.
class JsonValidator {
public:
    JsonValidator();
    explicit JsonValidator(const ElementScanner::Sink *elements);

    // Checks the next piece. False once the text is known to be faulty; then it stays so.
    bool feed(std::string_view piece);
    // The text has ended: whether it was sound, one whole value and white space around it.
    bool finish();

    // The whole text at once.
    static bool valid(std::string_view text);

    // Once a fault is found: the offset of a byte at most a few bytes from where the parser
    // reports it (of a number refused for its exponent, its first digit).
    std::uint64_t faultNear() const { return faultNear_; }

    // With a sink: whether the text's first value opened an array, and how many of its
    // elements went to the sink so far.
    bool topLevelIsArray() const { return topIsArray_; }
    std::size_t elementsFound() const { return elementsFound_; }
    // Inside the sink, for an element that began in an earlier piece: its bytes, which were
    // gathered into a buffer of their own, handed over without a copy. The element's view
    // is no longer valid then; the string returned holds exactly its bytes.
    std::string takeGathered() { return std::exchange(carry_, std::string()); }

private:
    enum class State : std::uint8_t;

    const char *run(const char *p, const char *end);
    const char *string(const char *p, const char *end);
    const char *escape(const char *p, const char *end);
    const char *number(const char *p, const char *end);
    bool openContainer(bool isObject, const char *p);
    // `p` is where a fault is reported, `after` just past the bracket.
    bool closeContainer(bool isObject, const char *p, const char *after);
    void valueDone(const char *end);
    void startNumber(const char *p, bool negative);
    void keepIntegerDigits(const char *from, const char *to);
    void endIntegerPart(const char *digitsEnd);
    void fractionDigit(unsigned digit);
    bool endNumber();
    void fail(const char *at);
    void failAt(std::uint64_t offset);

    // Finding the elements (with a sink only).
    bool findingForm() const { return inElement_ && element_.inWrittenForm; }
    void notWritten() { element_.inWrittenForm = false; }
    void beginElement(const char *at);
    void endElement(const char *end);
    const char *spaceInElement(const char *p, const char *end);
    void startKey(const char *contentStart);
    void endKey(const char *closingQuote);
    void closeObjectNames();
    void holdNamesOfPiece();
    void escapedUnit(std::uint32_t unit, bool uppercase);

    State state_ = State(0);
    bool failed_ = false;
    std::uint64_t faultNear_ = 0;
    bool inKey_ = false;
    std::uint64_t offset_ = 0; // of the current piece in the text
    std::uint64_t known_ = 0;  // how much of the text has arrived, the current piece included
    const char *pieceStart_ = nullptr;

    // The open containers, one bit each from the outermost on: set for an object.
    std::array<std::uint64_t, (kMaxJsonDepth + 63) / 64> containers_{};
    std::size_t depth_ = 0;
    bool innermostIsObject() const { return (containers_[(depth_ - 1) / 64] >> ((depth_ - 1) % 64)) & 1; }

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

    // The elements, when a sink wants them.
    const ElementScanner::Sink *elements_ = nullptr;
    bool topIsArray_ = false;
    std::size_t elementsFound_ = 0;
    bool inElement_ = false;
    ElementText element_;
    const char *elementStart_ = nullptr; // in the current piece, unless carried_
    bool carried_ = false;               // its earlier bytes are in carry_
    std::string carry_;
    bool spaceDue_ = false; // after a comma or colon inside an element: the writer's one space
    // The member names of the element's open objects, for names given twice (which the
    // writer merges): while the element may still be in written form.
    bool collectingKey_ = false;
    bool keyCarried_ = false;        // the name began in an earlier piece
    const char *keyStart_ = nullptr; // in the current piece
    std::string key_;                // the name's earlier bytes, from earlier pieces
    // Each name as a view into the current piece or, once its piece is gone, into heldNames_
    // (whose strings stay where they are as it grows).
    std::vector<std::string_view> names_;
    std::size_t namesInPiece_ = 0; // names_ from here on may lie in the current piece
    std::deque<std::string> heldNames_;
    std::vector<std::size_t> objectNames_; // where each open object's names start in names_
    // The names of the last record taken in one go.
    RecordNames recordNames_;
};

} // namespace quillock
