#include "store/json/element_scanner.h"

#include "store/json/written_form.h"

#include <algorithm>
#include <array>

namespace quillock {

namespace {

constexpr bool is_white_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The bytes of numbers and of true, false and null.
constexpr std::array<bool, 256> kTokenByte = [] {
    std::array<bool, 256> table{};
    for (unsigned char c : std::string_view("0123456789+-.eEtrufalsn"))
        table[c] = true;
    return table;
}();

// The writer's separators are a comma or a colon and one space: a space due after either is
// what the scanner takes for them.
static_assert(written_form::kItemSeparator.size() == 2 && written_form::kItemSeparator[0] == ','
              && written_form::kItemSeparator[1] == ' ');
static_assert(written_form::kNameSeparator.size() == 2 && written_form::kNameSeparator[0] == ':'
              && written_form::kNameSeparator[1] == ' ');

bool stands_for_itself(char c) { return written_form::stands_for_itself(static_cast<unsigned char>(c)); }
bool is_token_byte(char c) { return kTokenByte[static_cast<unsigned char>(c)]; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

} // namespace

ElementScanner::ElementScanner(Sink sink)
    : sink_(std::move(sink))
{
}

void ElementScanner::feed(std::string_view piece)
{
    std::size_t i = 0;
    while (i < piece.size()) {
        switch (state_) {
        case State::BeforeValue:
            if (!is_white_space(piece[i]))
                state_ = piece[i] == '[' ? State::BetweenItems : State::NotAnArray;
            ++i;
            break;
        case State::BetweenItems:
            if (piece[i] == ']') {
                state_ = State::Done;
                return;
            }
            if (is_white_space(piece[i]) || piece[i] == ',')
                ++i;
            else
                startElement(i);
            break;
        case State::InElement:
            i = scanElement(piece, i);
            break;
        case State::NotAnArray:
        case State::Done:
            return;
        }
    }
    if (state_ == State::InElement) {
        carry_.append(piece.substr(carried_ ? 0 : elementStart_));
        carried_ = true;
    }
}

void ElementScanner::startElement(std::size_t at)
{
    state_ = State::InElement;
    elementStart_ = at;
    carried_ = false;
    element_ = ElementText{{}, true};
    containers_.clear();
    names_.clear();
    objectNames_.clear();
    inToken_ = inString_ = expectKey_ = spaceDue_ = false;
    escapeDigits_ = -1;
}

std::size_t ElementScanner::scanElement(std::string_view piece, std::size_t i)
{
    while (i < piece.size() && state_ == State::InElement) {
        if (inString_) {
            i = scanString(piece, i);
            continue;
        }
        if (inToken_) {
            // Digits make up most of a store that is not its remarks: skip them in one go.
            while (i < piece.size() && is_digit(piece[i]))
                ++i;
            if (i == piece.size())
                break;
            if (is_token_byte(piece[i])) {
                ++i;
                continue;
            }
            inToken_ = false;
            if (containers_.empty()) { // the element was this number or literal
                endElement(piece, i);
                break;
            }
        }
        const char c = piece[i];
        if (spaceDue_) {
            spaceDue_ = false;
            if (c == ' ') {
                ++i;
                continue;
            }
            notWritten();
        }
        switch (c) {
        case '{':
        case '[':
            containers_.push_back(c == '{' ? 'o' : 'a');
            expectKey_ = c == '{';
            if (c == '{')
                objectNames_.push_back(names_.size());
            break;
        case '}':
        case ']':
            closeContainer();
            if (containers_.empty()) {
                endElement(piece, i + 1);
                return i + 1;
            }
            break;
        case ',':
            spaceDue_ = true;
            expectKey_ = containers_.back() == 'o';
            break;
        case ':':
            spaceDue_ = true;
            break;
        case '"':
            inString_ = true;
            stringIsKey_ = expectKey_;
            expectKey_ = false;
            key_.clear();
            break;
        case ' ':
        case '\t':
        case '\n':
        case '\r':
            notWritten(); // the writer puts no other white space
            break;
        default: // the first byte of a number or a literal
            inToken_ = true;
            break;
        }
        ++i;
    }
    return i;
}

std::size_t ElementScanner::scanString(std::string_view piece, std::size_t i)
{
    const bool collectKey = stringIsKey_ && element_.inWrittenForm;
    while (i < piece.size()) {
        if (escapeDigits_ >= 0) {
            if (collectKey)
                key_.push_back(piece[i]);
            scanEscapeByte(piece[i++]);
            continue;
        }
        // Most of a string is written as it is: skip such runs in one go.
        const std::size_t runStart = i;
        while (i < piece.size() && stands_for_itself(piece[i]))
            ++i;
        if (collectKey)
            key_.append(piece.substr(runStart, i - runStart));
        if (i == piece.size())
            break;
        const char c = piece[i++];
        if (c == '"') {
            inString_ = false;
            if (stringIsKey_ && element_.inWrittenForm)
                names_.push_back(key_);
            if (containers_.empty()) // the element was this string
                endElement(piece, i);
            return i;
        }
        if (c == '\\') {
            const std::size_t escapeStart = i - 1;
            constexpr std::size_t kUEscape = 5; // u and four hex digits
            if (piece.size() - i >= kUEscape && piece[i] == 'u') {
                // Most escapes are \u escapes that lie whole in the piece: taken in one go.
                std::uint32_t unit = 0;
                for (std::size_t k = 1; k < kUEscape; ++k)
                    unit = unit * 16 + hexDigit(piece[i + k]);
                endUEscape(unit);
                i += kUEscape;
            } else {
                // Any other, byte by byte, here and, when the piece ends inside it, in the next call.
                escapeDigits_ = 0;
                while (escapeDigits_ >= 0 && i < piece.size())
                    scanEscapeByte(piece[i++]);
            }
            if (collectKey)
                key_.append(piece.substr(escapeStart, i - escapeStart));
        } else {
            notWritten(); // a control character or a byte beyond ASCII, which the writer escapes
        }
    }
    return i;
}

void ElementScanner::scanEscapeByte(char c)
{
    if (escapeDigits_ == 0) {
        if (c == 'u') {
            escapeDigits_ = 1;
            escapeUnit_ = 0;
            return;
        }
        if (!written_form::short_escaped(c)) // the slash, which the writer leaves as it is
            notWritten();
        escapeDigits_ = -1;
        return;
    }
    escapeUnit_ = escapeUnit_ * 16 + hexDigit(c);
    if (++escapeDigits_ == 5) {
        endUEscape(escapeUnit_);
        escapeDigits_ = -1;
    }
}

std::uint32_t ElementScanner::hexDigit(char c)
{
    const std::uint8_t value = written_form::hex_value(c);
    if (value > 15)
        notWritten(); // the writer's hex digits are lowercase
    return value & 15;
}

void ElementScanner::endUEscape(std::uint32_t unit)
{
    if (!written_form::u_escaped(unit))
        notWritten();
}

void ElementScanner::closeContainer()
{
    if (containers_.back() == 'o') {
        checkNamesOfClosingObject();
        objectNames_.pop_back();
    }
    containers_.pop_back();
    expectKey_ = false;
}

void ElementScanner::checkNamesOfClosingObject()
{
    const std::size_t first = objectNames_.back();
    if (first > names_.size()) // names stopped being kept inside this object
        return;
    // The writer keeps one member of each name.
    if (element_.inWrittenForm
        && written_form::has_duplicate_names(names_.begin() + std::ptrdiff_t(first), names_.end()))
        notWritten();
    names_.resize(first);
}

void ElementScanner::endElement(std::string_view piece, std::size_t end)
{
    if (carried_) {
        carry_.append(piece.substr(0, end));
        element_.bytes = carry_;
    } else {
        element_.bytes = piece.substr(elementStart_, end - elementStart_);
    }
    state_ = State::BetweenItems;
    sink_(element_);
    // An element larger than a piece was gathered whole: its memory goes with it.
    constexpr std::size_t kKeptCarry = 1 << 20;
    if (carry_.capacity() > kKeptCarry)
        std::string().swap(carry_);
    carry_.clear();
    carried_ = false;
}

} // namespace quillock
