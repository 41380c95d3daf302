#include "store/json_reader.h"

#include "store/error.h"
#include "store/json_writer.h"
#include "store/utf8.h"

#include <boost/json/basic_parser_impl.hpp>

#include <functional>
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
    explicit ValueBuilder(const ElementSink *sink = nullptr) : sink_(sink) {}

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

// Collects, of each object element of a top-level array, the texts of a few named members,
// straight from the parser's events into buffers reused from one element to the next: no
// element is built. Only a named member whose value is an array or an object is built, by a
// ValueBuilder, to be written in the text form.
class MemberTextCollector : public HandlerBase {
public:
    using ElementSink = std::function<void(MemberTexts)>;

    MemberTextCollector(std::span<const std::string_view> names, const ElementSink *sink)
        : names_(names)
        , texts_(names.size())
        , sink_(sink)
    {
    }

    bool on_array_begin(error_code &ec)
    {
        if (depth_ == 0)
            topLevelIsArray_ = true;
        return begin_container(ec, &ValueBuilder::on_array_begin);
    }
    bool on_array_end(std::size_t n, error_code &ec) { return end_container(n, ec, &ValueBuilder::on_array_end); }
    bool on_object_begin(error_code &ec)
    {
        if (depth_ == 1 && topLevelIsArray_) {
            inElement_ = true;
            wanted_ = nullptr;
            for (std::string &text : texts_)
                text.clear();
        }
        return begin_container(ec, &ValueBuilder::on_object_begin);
    }
    bool on_object_end(std::size_t n, error_code &ec)
    {
        const bool elementEnds = !capturing_ && inElement_ && depth_ == kElementDepth;
        end_container(n, ec, &ValueBuilder::on_object_end);
        if (elementEnds) {
            inElement_ = false;
            (*sink_)(MemberTexts(texts_));
        }
        return true;
    }

    bool on_string_part(string_view s, std::size_t n, error_code &ec)
    {
        if (capturing_)
            return capture_.on_string_part(s, n, ec);
        append_to_wanted(s);
        return true;
    }
    bool on_string(string_view s, std::size_t n, error_code &ec)
    {
        if (capturing_)
            return capture_.on_string(s, n, ec);
        append_to_wanted(s);
        return true;
    }
    bool on_key_part(string_view s, std::size_t n, error_code &ec)
    {
        if (capturing_)
            return capture_.on_key_part(s, n, ec);
        if (atMemberLevel())
            key_.append(s.data(), s.size());
        return true;
    }
    bool on_key(string_view s, std::size_t n, error_code &ec)
    {
        if (capturing_)
            return capture_.on_key(s, n, ec);
        if (atMemberLevel()) {
            key_.append(s.data(), s.size());
            wanted_ = nullptr;
            for (std::size_t i = 0; i < names_.size(); ++i) {
                if (key_ == names_[i]) {
                    wanted_ = &texts_[i];
                    wanted_->clear(); // a later member of the same name replaces the earlier
                    break;
                }
            }
            key_.clear();
        }
        return true;
    }

    bool on_number_part(string_view s, error_code &ec)
    {
        if (capturing_)
            return capture_.on_number_part(s, ec);
        append_to_wanted(s);
        return true;
    }
    bool on_int64(std::int64_t i, string_view s, error_code &ec)
    {
        if (capturing_)
            return capture_.on_int64(i, s, ec);
        append_to_wanted(s);
        return true;
    }
    bool on_uint64(std::uint64_t u, string_view s, error_code &ec)
    {
        if (capturing_)
            return capture_.on_uint64(u, s, ec);
        append_to_wanted(s);
        return true;
    }
    bool on_double(double d, string_view s, error_code &ec)
    {
        if (capturing_)
            return capture_.on_double(d, s, ec);
        append_to_wanted(s);
        return true;
    }
    bool on_bool(bool b, error_code &ec)
    {
        if (capturing_)
            return capture_.on_bool(b, ec);
        append_to_wanted(b ? "true" : "false");
        return true;
    }
    bool on_null(error_code &ec)
    {
        if (capturing_)
            return capture_.on_null(ec);
        append_to_wanted("null");
        return true;
    }

    bool topLevelIsArray() const { return topLevelIsArray_; }

private:
    static constexpr std::size_t kElementDepth = 2; // inside the top-level array and the element

    using Begin = bool (ValueBuilder::*)(error_code &);
    using End = bool (ValueBuilder::*)(std::size_t, error_code &);

    // Whether the parser is among the members of an element, not inside one of their values.
    bool atMemberLevel() const { return inElement_ && depth_ == kElementDepth; }

    // Scalars of a wanted member land in its text; any other value's are ignored. A value
    // is wanted only straight after its name and only at member level.
    void append_to_wanted(std::string_view s)
    {
        if (atMemberLevel() && wanted_)
            wanted_->append(s.data(), s.size());
    }

    bool begin_container(error_code &ec, Begin begin)
    {
        if (!capturing_ && atMemberLevel() && wanted_)
            capturing_ = true;
        ++depth_;
        return capturing_ ? (capture_.*begin)(ec) : true;
    }

    bool end_container(std::size_t n, error_code &ec, End end)
    {
        --depth_;
        if (!capturing_)
            return true;
        (capture_.*end)(n, ec);
        if (depth_ == kElementDepth) {
            capturing_ = false;
            *wanted_ = store_json_text(capture_.take_result());
        }
        return true;
    }

    std::span<const std::string_view> names_;
    std::vector<std::string> texts_;
    const ElementSink *sink_;
    std::string key_;
    std::string *wanted_ = nullptr; // the text of the member whose value comes next
    ValueBuilder capture_;          // a wanted member's array or object
    std::size_t depth_ = 0;         // open arrays and objects
    bool topLevelIsArray_ = false;
    bool inElement_ = false;
    bool capturing_ = false;
};

std::string reason_for(const error_code &ec)
{
    if (ec == boost::json::error::too_deep)
        return "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
    return ec.message();
}

// Runs the parser over the whole text; throws Error on any fault.
template <class Handler>
void check_whole_text(std::string_view text, std::string_view source, boost::json::basic_parser<Handler> &parser)
{
    const std::string name(source);
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        throw Error(name + ": starts with a byte-order mark, which a JSON text may not");
    error_code ec;
    // The whole text in one call that says no more is coming; the parser stops at the end
    // of the value without complaint, so what it left over is checked here.
    const std::size_t consumed = parser.write_some(false, text.data(), text.size(), ec);
    if (ec) {
        // Ill-formed UTF-8 is named as such when it is what stopped the parser; a later one
        // does not hide the first fault.
        const auto bad = utf8::first_invalid_byte(text);
        if (bad && *bad <= consumed)
            throw Error(name + ": not valid UTF-8 at byte " + std::to_string(*bad));
        throw Error(name + ": not valid JSON at byte " + std::to_string(consumed) + " (" + reason_for(ec) + ")");
    }
    if (consumed != text.size())
        throw Error(name + ": not valid JSON at byte " + std::to_string(consumed) + " (unexpected content after the value)");
}

boost::json::parse_options strict_options()
{
    boost::json::parse_options options;
    options.max_depth = kMaxJsonDepth;
    return options;
}

// A fault found in a text read in pieces is named by checking the whole text again, which
// finds the same fault and names it exactly as for a whole text (a byte-order mark, the
// first ill-formed UTF-8, a fault that straddles two pieces).
[[noreturn]] void report_fault(const JsonPieces &text, std::size_t at, const std::string &reason)
{
    const std::string whole = text.whole();
    const std::function<void(JsonValue &&)> discard = [](JsonValue &&) {};
    boost::json::basic_parser<ValueBuilder> parser(strict_options(), &discard);
    check_whole_text(whole, text.source, parser);
    // Read again, the text is sound: it changed in between. The fault seen stands.
    throw Error(std::string(text.source) + ": not valid JSON at byte " + std::to_string(at) + " (" + reason + ")");
}

bool is_json_whitespace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Runs the parser over a text in pieces; throws Error on any fault.
template <class Handler>
void check_pieces(const JsonPieces &text, boost::json::basic_parser<Handler> &parser)
{
    std::size_t offset = 0; // of the current piece in the whole text
    error_code ec;
    for (std::string_view piece = text.next(); !piece.empty(); offset += piece.size(), piece = text.next()) {
        std::size_t consumed = 0;
        if (!parser.done()) {
            consumed = parser.write_some(true, piece.data(), piece.size(), ec);
            if (ec)
                report_fault(text, offset + consumed, reason_for(ec));
        }
        // Once the value is complete, only white space may follow it.
        for (std::size_t i = consumed; i < piece.size(); ++i) {
            if (!is_json_whitespace(piece[i]))
                report_fault(text, offset + i, "unexpected content after the value");
        }
    }
    if (!parser.done()) {
        static constexpr char kNothing[1] = {};
        parser.write_some(false, kNothing, 0, ec);
        if (ec)
            report_fault(text, offset, reason_for(ec));
    }
}

} // namespace

JsonValue parse_json(std::string_view text, std::string_view source)
{
    boost::json::basic_parser<ValueBuilder> parser(strict_options());
    check_whole_text(text, source, parser);
    return parser.handler().take_result();
}

bool parse_json_elements(std::string_view text, std::string_view source, const std::function<void(JsonValue &&)> &element)
{
    boost::json::basic_parser<ValueBuilder> parser(strict_options(), &element);
    check_whole_text(text, source, parser);
    return parser.handler().topLevelIsArray();
}

bool parse_json_elements(const JsonPieces &text, const std::function<void(JsonValue &&)> &element)
{
    boost::json::basic_parser<ValueBuilder> parser(strict_options(), &element);
    check_pieces(text, parser);
    return parser.handler().topLevelIsArray();
}

bool parse_json_member_texts(const JsonPieces &text, std::span<const std::string_view> names,
                             const std::function<void(MemberTexts)> &element)
{
    boost::json::basic_parser<MemberTextCollector> parser(strict_options(), names, &element);
    check_pieces(text, parser);
    return parser.handler().topLevelIsArray();
}

} // namespace quillock
