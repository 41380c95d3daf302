#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillock {

// One element of a top-level JSON array, as its bytes.
struct ElementText {
    std::string_view bytes;
    // The bytes are exactly what the store's writer makes of the element's value, so they
    // can be copied into a rewritten store as they are.
    bool inWrittenForm = false;
    // What a reading's mark said of the element, asked where its bytes were checked (see
    // parse_json_element_texts); true where nothing was asked.
    bool marked = true;
    // More elements of the same buffer follow, and these bytes stay where they are until the
    // last of them has been handed over; otherwise they are valid only while this one is.
    // A writer can then write a run of neighbours as one.
    bool moreInBuffer = false;
};

// Finds the elements of a top-level JSON array in its text, which arrives in pieces, and
// tells of each whether it is already in the store's written form, without building it.
// It trusts the text to be valid JSON, so every piece must first have gone through the
// parser without a fault; it never reads outside the pieces whatever they hold.
//
// An element within one piece is handed over as a view into that piece; one that spans
// pieces is gathered, and only that one, into a buffer of its own.
class ElementScanner {
public:
    using Sink = std::function<void(const ElementText &)>;

    explicit ElementScanner(Sink sink);

    // The next piece of the text; elements that end in it go to the sink.
    void feed(std::string_view piece);
    // Whether the text's first token opened an array.
    bool topLevelIsArray() const { return state_ != State::BeforeValue && state_ != State::NotAnArray; }

private:
    enum class State : std::uint8_t {
        BeforeValue,  // white space before the top-level value
        NotAnArray,   // the top-level value is something else: nothing to find
        BetweenItems, // in the array, outside any element
        InElement,    // inside an element
        Done,         // after the array
    };

    void startElement(std::size_t at);
    std::size_t scanElement(std::string_view piece, std::size_t at);
    std::size_t scanString(std::string_view piece, std::size_t at);
    void scanEscapeByte(char byte);
    // The value of a \u escape's hex digit; an uppercase one is not the writer's.
    std::uint32_t hexDigit(char c);
    // Checks a whole \u escape's unit against what the writer spells that way.
    void endUEscape(std::uint32_t unit);
    void closeContainer();
    void checkNamesOfClosingObject();
    void endElement(std::string_view piece, std::size_t end);
    void notWritten() { element_.inWrittenForm = false; }

    Sink sink_;
    State state_ = State::BeforeValue;

    // Where the element started in the current piece; with carried_, the start of the
    // piece, the element's earlier bytes being in carry_.
    std::size_t elementStart_ = 0;
    bool carried_ = false;
    std::string carry_;
    ElementText element_;

    // Nesting inside the element: 'o' for an object, 'a' for an array.
    std::vector<char> containers_;
    bool inToken_ = false;     // in a number or a literal
    bool inString_ = false;    // between the quotes of a string
    bool stringIsKey_ = false; // that string is a member name
    bool expectKey_ = false;   // the next string names a member
    bool spaceDue_ = false;    // after a comma or colon, where the writer puts one space

    // An escape in progress: after a backslash, 0; then the \u digits read so far.
    int escapeDigits_ = -1;
    std::uint32_t escapeUnit_ = 0;

    // The names of the open objects' members, for duplicates (which the writer merges):
    // only while the element may still be in written form.
    std::string key_;
    std::vector<std::string> names_;
    std::vector<std::size_t> objectNames_; // where each open object's names start in names_
};

} // namespace quillock
