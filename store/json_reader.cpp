#include "store/json_reader.h"

#include "store/error.h"
#include "store/utf8.h"

#include <boost/json/basic_parser_impl.hpp>

#include <functional>
#include <unordered_map>

namespace quillock {

namespace {

using boost::json::error_code;
using boost::json::string_view;

// Builds JsonValues from the parser's events on an explicit stack, so that nesting
// costs heap, not call depth.
class ValueBuilder {
public:
    using ElementSink = std::function<void(JsonValue &&)>;

    // With a sink, the elements of a top-level array go to it one by one, each as soon as
    // it is complete, instead of into the array.
    explicit ValueBuilder(const ElementSink *sink = nullptr) : sink_(sink) {}

    static constexpr std::size_t max_object_size = std::size_t(-1);
    static constexpr std::size_t max_array_size = std::size_t(-1);
    static constexpr std::size_t max_key_size = std::size_t(-1);
    static constexpr std::size_t max_string_size = std::size_t(-1);

    bool on_document_begin(error_code &) { return true; }
    bool on_document_end(error_code &) { return true; }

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
    bool on_comment_part(string_view, error_code &) { return true; }
    bool on_comment(string_view, error_code &) { return true; }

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

std::string reason_for(const error_code &ec)
{
    if (ec == boost::json::error::too_deep)
        return "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
    return ec.message();
}

// Runs the parser over the whole text with the given builder; throws Error on any fault.
void run_parser(std::string_view text, std::string_view source, boost::json::basic_parser<ValueBuilder> &parser)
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

} // namespace

JsonValue parse_json(std::string_view text, std::string_view source)
{
    boost::json::basic_parser<ValueBuilder> parser(strict_options());
    run_parser(text, source, parser);
    return parser.handler().take_result();
}

bool parse_json_elements(std::string_view text, std::string_view source, const std::function<void(JsonValue &&)> &element)
{
    boost::json::basic_parser<ValueBuilder> parser(strict_options(), &element);
    run_parser(text, source, parser);
    return parser.handler().topLevelIsArray();
}

} // namespace quillock
