// The strict reading of JSON texts: Boost.JSON's parser with our handlers (one that builds
// values, one that only checks), the naming of a fault at the byte where it is, and the
// quick validator's check of a text in pieces with the parser as the judge of any fault.
#include "store/json/json_reader.h"

#include "store/error.h"
#include "store/json/json_validator.h"
#include "store/json/utf8.h"

#include <boost/json/basic_parser_impl.hpp>

#include <functional>
#include <optional>
#include <unordered_map>

namespace quillock {

namespace {

using boost::json::error_code;
using boost::json::string_view;

// What every handler of ours shares: no size limits but the nesting depth, which the
// parser checks, and nothing to do at the document's ends or for comments (which the strict
// options refuse anyway).
struct HandlerBase {
    static constexpr std::size_t max_object_size = std::size_t(-1);
    static constexpr std::size_t max_array_size = std::size_t(-1);
    static constexpr std::size_t max_key_size = std::size_t(-1);
    static constexpr std::size_t max_string_size = std::size_t(-1);

    bool on_document_begin(error_code &) { return true; }
    bool on_document_end(error_code &) { return true; }
    bool on_comment_part(string_view, error_code &) { return true; }
    bool on_comment(string_view, error_code &) { return true; }
};

// Builds JsonValues from the parser's events on an explicit stack, so that nesting
// costs heap, not call depth.
class ValueBuilder : public HandlerBase {
public:
    using ElementSink = std::function<void(JsonValue &&)>;

    // With a sink, the elements of a top-level array go to it one by one, each as soon as
    // it is complete, instead of into the array.
    explicit ValueBuilder(const ElementSink *sink = nullptr)
        : sink_(sink)
    {
    }

    bool on_array_begin(error_code &)
    {
        if (stack_.empty())
            topLevelIsArray_ = true;
        stack_.push_back(Frame{JsonArray{}, {}});
        return true;
    }
    bool on_array_end(std::size_t, error_code &)
    {
        JsonValue done(std::move(stack_.back().container));
        stack_.pop_back();
        emit(std::move(done));
        return true;
    }
    bool on_object_begin(error_code &)
    {
        JsonObject object;
        object.members.reserve(kUsualMembers);
        stack_.push_back(Frame{std::move(object), {}});
        return true;
    }
    bool on_object_end(std::size_t, error_code &)
    {
        JsonValue done(std::move(stack_.back().container));
        stack_.pop_back();
        merge_duplicate_names(std::get<JsonObject>(done.data));
        emit(std::move(done));
        return true;
    }

    bool on_string_part(string_view s, std::size_t, error_code &)
    {
        text_.append(s.data(), s.size());
        return true;
    }
    bool on_string(string_view s, std::size_t, error_code &)
    {
        text_.append(s.data(), s.size());
        emit(JsonValue::string(std::move(text_)));
        text_.clear();
        return true;
    }
    bool on_key_part(string_view s, std::size_t, error_code &)
    {
        text_.append(s.data(), s.size());
        return true;
    }
    bool on_key(string_view s, std::size_t, error_code &)
    {
        text_.append(s.data(), s.size());
        stack_.back().key = std::move(text_);
        text_.clear();
        return true;
    }

    // Every number arrives as text; its converted value is ignored, since a long
    // integer does not fit a double and would lose digits.
    bool on_number_part(string_view s, error_code &)
    {
        text_.append(s.data(), s.size());
        return true;
    }
    bool on_int64(std::int64_t, string_view s, error_code &) { return end_number(s); }
    bool on_uint64(std::uint64_t, string_view s, error_code &) { return end_number(s); }
    bool on_double(double, string_view s, error_code &) { return end_number(s); }

    bool on_bool(bool b, error_code &)
    {
        emit(JsonValue(b));
        return true;
    }
    bool on_null(error_code &)
    {
        emit(JsonValue());
        return true;
    }

    JsonValue take_result() { return std::move(result_); }
    bool topLevelIsArray() const { return topLevelIsArray_; }

private:
    static constexpr std::size_t kUsualMembers = 4; // a record's
    struct Frame {
        JsonValue::Data container;
        std::string key;
    };

    bool end_number(string_view s)
    {
        text_.append(s.data(), s.size());
        emit(JsonValue::number(std::move(text_)));
        text_.clear();
        return true;
    }

    void emit(JsonValue value)
    {
        if (stack_.empty()) {
            result_ = std::move(value);
            return;
        }
        Frame &top = stack_.back();
        if (sink_ && stack_.size() == 1 && topLevelIsArray_) {
            (*sink_)(std::move(value));
            return;
        }
        if (auto *object = std::get_if<JsonObject>(&top.container))
            object->members.push_back({std::move(top.key), std::move(value)});
        else
            std::get<JsonArray>(top.container).push_back(std::move(value));
    }

    // Keeps one member per name: the last value, at the first name's position.
    static void merge_duplicate_names(JsonObject &object)
    {
        auto &members = object.members;
        constexpr std::size_t kSmall = 16;
        bool duplicates = false;
        if (members.size() <= kSmall) {
            for (std::size_t i = 1; i < members.size() && !duplicates; ++i)
                for (std::size_t j = 0; j < i && !duplicates; ++j)
                    duplicates = members[i].name == members[j].name;
            if (!duplicates)
                return;
        }
        std::unordered_map<std::string, std::size_t> position;
        std::vector<JsonMember> merged;
        merged.reserve(members.size());
        for (JsonMember &member : members) {
            auto [it, inserted] = position.try_emplace(member.name, merged.size());
            if (inserted)
                merged.push_back(std::move(member));
            else
                merged[it->second].value = std::move(member.value);
        }
        members.swap(merged);
    }

    const ElementSink *sink_;
    bool topLevelIsArray_ = false;
    std::vector<Frame> stack_;
    std::string text_;
    JsonValue result_;
};

boost::json::parse_options strict_options()
{
    boost::json::parse_options options;
    options.max_depth = kMaxJsonDepth;
    return options;
}

// The bound a fault ran into, for the faults that have one.
std::uint64_t depth_limit_of(Error::JsonFault fault) { return fault == Error::JsonFault::TooDeep ? kMaxJsonDepth : 0; }

bool is_json_whitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool starts_with_byte_order_mark(std::string_view text) { return text.substr(0, 3) == "\xEF\xBB\xBF"; }

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Whether `before` ends with an escaped high surrogate (\uD800 to \uDBFF): the parser then
// stopped because its low half is missing.
bool ends_with_high_surrogate_escape(std::string_view before)
{
    if (before.size() < 6)
        return false;
    const std::string_view e = before.substr(before.size() - 6);
    return e[0] == '\\' && e[1] == 'u' && (e[2] == 'd' || e[2] == 'D')
        && std::string_view("89abAB").find(e[3]) != std::string_view::npos && is_hex_digit(e[4]) && is_hex_digit(e[5]);
}

Error::JsonFault json_fault(const error_code &ec, std::string_view before)
{
    using boost::json::error;
    using Fault = Error::JsonFault;
    if (ec == error::too_deep)
        return Fault::TooDeep;
    if (ec == error::incomplete)
        return Fault::Incomplete;
    if (ec == error::exponent_overflow)
        return Fault::ExponentTooLarge;
    if (ec == error::expected_hex_digit)
        return Fault::BadHexDigit;
    if (ec == error::illegal_leading_surrogate || ec == error::illegal_trailing_surrogate
        || ec == error::expected_utf16_escape)
        return Fault::LoneSurrogate;
    if (ec == error::syntax)
        return ends_with_high_surrogate_escape(before) ? Fault::LoneSurrogate : Fault::Syntax;
    return Fault::Other;
}

// Names the fault the parser reported at byte `at` of a text: ill-formed UTF-8 when that is
// what stopped it, else the JSON fault. `around` holds the text from byte `aroundStart` to
// at least four bytes past `at`, or to the end of the text.
Error name_fault(std::string_view source, const error_code &ec, std::size_t at, std::string_view around,
                 std::size_t aroundStart)
{
    // A window that starts inside a character starts checking at the next one.
    std::size_t skip = 0;
    if (aroundStart > 0) {
        while (skip < around.size() && skip < 3 && (static_cast<unsigned char>(around[skip]) & 0xC0) == 0x80)
            ++skip;
    }
    const auto bad = utf8::first_invalid_byte(around.substr(skip));
    if (bad && aroundStart + skip + *bad <= at)
        return Error::invalidUtf8(std::string(source), aroundStart + skip + *bad);
    const std::string_view before = around.substr(0, at - aroundStart);
    const Error::JsonFault fault = json_fault(ec, before);
    return Error::json(std::string(source), at, fault, fault == Error::JsonFault::Other ? ec.message() : std::string(),
                       depth_limit_of(fault));
}

// Runs the parser over a whole text in one call; throws Error on any fault.
template <class Handler>
void check_whole_text(std::string_view text, std::string_view source, boost::json::basic_parser<Handler> &parser)
{
    if (starts_with_byte_order_mark(text))
        throw Error(Error::Kind::ByteOrderMark, std::string(source));
    error_code ec;
    // The whole text in one call that says no more is coming; the parser stops at the end
    // of the value without complaint, so what it left over is checked here.
    const std::size_t consumed = parser.write_some(false, text.data(), text.size(), ec);
    if (ec)
        throw name_fault(source, ec, consumed, text, 0);
    if (consumed != text.size())
        throw Error::json(std::string(source), consumed, Error::JsonFault::ContentAfterValue);
}

// A parser that only checks.
struct Checker : HandlerBase {
    bool on_array_begin(error_code &) { return true; }
    bool on_array_end(std::size_t, error_code &) { return true; }
    bool on_object_begin(error_code &) { return true; }
    bool on_object_end(std::size_t, error_code &) { return true; }
    bool on_string_part(string_view, std::size_t, error_code &) { return true; }
    bool on_string(string_view, std::size_t, error_code &) { return true; }
    bool on_key_part(string_view, std::size_t, error_code &) { return true; }
    bool on_key(string_view, std::size_t, error_code &) { return true; }
    bool on_number_part(string_view, error_code &) { return true; }
    bool on_int64(std::int64_t, string_view, error_code &) { return true; }
    bool on_uint64(std::uint64_t, string_view, error_code &) { return true; }
    bool on_double(double, string_view, error_code &) { return true; }
    bool on_bool(bool, error_code &) { return true; }
    bool on_null(error_code &) { return true; }
};

// A fault found in a text read in pieces is named as a parse of the whole text names it:
// where a piece ends inside a literal, a character or an escape, the parser reports the
// fault a few bytes later, or another one. So the text is read again from the start, the
// part well before the fault (which was sound) in its pieces, and a few hundred bytes on
// either side of the fault in one call. Only those bytes are kept.
//
// Returns the fault so named, or nothing when the bytes there are sound after all (the text
// changed since, or the fault was only suspected).
std::optional<Error> find_fault_near(const JsonPieces &text, std::size_t seenAt)
{
    constexpr std::size_t kBefore = 256; // far more than any literal, character or escape pair
    // The parser takes its quick paths only with enough bytes ahead, and on another path
    // may name a fault differently: it gets as many bytes after the fault as a whole text
    // would give it, up to a generous bound.
    constexpr std::size_t kAfter = 256;
    const std::string source(text.source);
    const std::size_t windowStart = seenAt > kBefore ? seenAt - kBefore : 0;
    const std::size_t windowEnd = seenAt + kAfter;

    text.restart();
    boost::json::basic_parser<Checker> parser(strict_options());
    error_code ec;
    std::string head;   // the text's first bytes, for the byte-order mark
    std::string window; // the bytes from windowStart on
    std::size_t offset = 0;
    bool atEnd = false;
    for (;;) {
        const std::string_view piece = text.next();
        if (piece.empty()) {
            atEnd = true;
            break;
        }
        if (head.size() < 3)
            head.append(piece.substr(0, 3 - head.size()));
        const std::size_t before = offset < windowStart ? std::min(piece.size(), windowStart - offset) : 0;
        if (before > 0) {
            const std::size_t consumed = parser.write_some(true, piece.data(), before, ec);
            if (ec || consumed != before)
                return std::nullopt; // the text changed since
        }
        window.append(piece.substr(before));
        offset += piece.size();
        if (offset >= windowEnd)
            break;
    }
    if (starts_with_byte_order_mark(head))
        return Error(Error::Kind::ByteOrderMark, source);
    const std::size_t consumed = parser.write_some(!atEnd, window.data(), window.size(), ec);
    if (ec)
        return name_fault(source, ec, windowStart + consumed, window, windowStart);
    if (parser.done()) {
        for (std::size_t i = consumed; i < window.size(); ++i) {
            if (!is_json_whitespace(window[i]))
                return Error::json(source, windowStart + i, Error::JsonFault::ContentAfterValue);
        }
    }
    return std::nullopt; // read again, the text is sound up to there
}

// Names a fault found in a text read in pieces; when the bytes there turn out sound, the
// text changed in between, and the fault as seen stands.
[[noreturn]] void report_fault(const JsonPieces &text, const Error &seen)
{
    if (std::optional<Error> named = find_fault_near(text, seen.byte()))
        throw *named;
    throw seen;
}

// Runs the parser over a text in pieces; throws Error on any fault. Each piece goes to
// `checked` once the parser has found no fault up to its end.
template <class Handler, class Checked = void (*)(std::string_view)>
void check_pieces(
    const JsonPieces &text, boost::json::basic_parser<Handler> &parser, Checked checked = [](std::string_view) {})
{
    const std::string source(text.source);
    std::size_t offset = 0; // of the current piece in the whole text
    error_code ec;
    // The fault as the parser reported it here, to be named again from the bytes around it.
    const auto parser_fault = [&](std::size_t at) {
        const Error::JsonFault fault = json_fault(ec, {});
        return Error::json(source, at, fault, ec.message(), depth_limit_of(fault));
    };
    for (std::string_view piece = text.next(); !piece.empty(); offset += piece.size(), piece = text.next()) {
        std::size_t consumed = 0;
        if (!parser.done()) {
            consumed = parser.write_some(true, piece.data(), piece.size(), ec);
            if (ec)
                report_fault(text, parser_fault(offset + consumed));
        }
        // Once the value is complete, only white space may follow it.
        for (std::size_t i = consumed; i < piece.size(); ++i) {
            if (!is_json_whitespace(piece[i]))
                report_fault(text, Error::json(source, offset + i, Error::JsonFault::ContentAfterValue));
        }
        checked(piece);
    }
    if (!parser.done()) {
        static constexpr char kNothing[1] = {};
        parser.write_some(false, kNothing, 0, ec);
        if (ec)
            report_fault(text, parser_fault(offset));
    }
}

} // namespace

bool check_json_elements(const JsonPieces &text, const ElementScanner::Sink &element)
{
    JsonValidator validator(&element);
    for (std::string_view piece = text.next(); !piece.empty(); piece = text.next()) {
        if (!validator.feed(piece))
            return judge_refused_elements(text, validator.faultNear(), validator.elementsFound(), element);
    }
    if (validator.finish())
        return validator.topLevelIsArray();
    return judge_refused_elements(text, validator.faultNear(), validator.elementsFound(), element);
}

bool judge_refused_elements(const JsonPieces &text, std::uint64_t faultNear, std::size_t handedOver,
                            const ElementScanner::Sink &element)
{
    // The parser reads the text again from its start and names the fault. Should it find
    // none, its verdict holds: the elements the validator did not hand over go on as the
    // parser checks the pieces that hold them.
    text.restart();
    boost::json::basic_parser<Checker> parser(strict_options());
    ElementScanner scanner([&](const ElementText &found) {
        if (handedOver > 0)
            --handedOver;
        else
            element(found);
    });
    check_pieces(text, parser, [&scanner](std::string_view piece) { scanner.feed(piece); });
    // The parser in pieces reads a number cut by a piece's end on its slow path, which can
    // take an exponent the whole text's reading refuses: the bytes where the validator saw
    // the fault are read as a whole text reads them.
    if (std::optional<Error> named = find_fault_near(text, faultNear))
        throw *named;
    return scanner.topLevelIsArray();
}

JsonValue parse_json(std::string_view text, std::string_view source)
{
    boost::json::basic_parser<ValueBuilder> parser(strict_options());
    check_whole_text(text, source, parser);
    return parser.handler().take_result();
}

bool parse_json_elements(const JsonPieces &text, const std::function<void(JsonValue &&)> &element)
{
    boost::json::basic_parser<ValueBuilder> parser(strict_options(), &element);
    check_pieces(text, parser);
    return parser.handler().topLevelIsArray();
}

void check_json_strictly(const JsonPieces &text)
{
    boost::json::basic_parser<Checker> parser(strict_options());
    check_pieces(text, parser);
}

} // namespace quillock
