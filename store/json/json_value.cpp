#include "store/json/json_value.h"

#include <boost/multiprecision/cpp_int.hpp>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillock {

namespace {

namespace mp = boost::multiprecision;

bool all_digits(std::string_view s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Length of the run of digits at the start of `s`.
std::size_t digit_run(std::string_view s)
{
    return static_cast<std::size_t>(std::find_if(s.begin(), s.end(), [](char c) { return c < '0' || c > '9'; })
                                    - s.begin());
}

// A JSON integer token: optional "-", then "0" or digits without a leading zero.
bool is_json_integer(std::string_view token)
{
    const std::string_view digits = !token.empty() && token.front() == '-' ? token.substr(1) : token;
    return all_digits(digits) && (digits.size() == 1 || digits.front() != '0');
}

// The integer token with "-0" folded into "0", so that equal integers have equal text.
std::string_view canonical_integer(std::string_view token) { return token == "-0" ? std::string_view("0") : token; }

// A number's exact value: -1 to the power `negative`, times 0.`digits`, times ten to the
// power `exponent`. The digits carry no leading or trailing zero, so that each value has
// one form; zero has no digits and no sign.
struct ExactDecimal {
    bool negative = false;
    std::string digits;
    mp::cpp_int exponent;

    friend bool operator==(const ExactDecimal &, const ExactDecimal &) = default;
};

// The exact value of a JSON number token, or nothing when the token is not one.
std::optional<ExactDecimal> exact_value(std::string_view token)
{
    ExactDecimal value;
    std::string_view rest = token;
    if (!rest.empty() && rest.front() == '-') {
        value.negative = true;
        rest.remove_prefix(1);
    }
    const std::string_view integerPart = rest.substr(0, digit_run(rest));
    if (integerPart.empty() || (integerPart.size() > 1 && integerPart.front() == '0'))
        return std::nullopt;
    rest.remove_prefix(integerPart.size());

    std::string_view fractionPart;
    if (!rest.empty() && rest.front() == '.') {
        rest.remove_prefix(1);
        fractionPart = rest.substr(0, digit_run(rest));
        if (fractionPart.empty())
            return std::nullopt;
        rest.remove_prefix(fractionPart.size());
    }

    mp::cpp_int exponent;
    if (!rest.empty() && (rest.front() == 'e' || rest.front() == 'E')) {
        rest.remove_prefix(1);
        bool negativeExponent = false;
        if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
            negativeExponent = rest.front() == '-';
            rest.remove_prefix(1);
        }
        std::string_view exponentDigits = rest.substr(0, digit_run(rest));
        if (exponentDigits.empty())
            return std::nullopt;
        rest.remove_prefix(exponentDigits.size());
        // JSON allows leading zeros in an exponent; cpp_int would read them as octal.
        exponentDigits.remove_prefix(std::min(exponentDigits.find_first_not_of('0'), exponentDigits.size()));
        if (!exponentDigits.empty())
            exponent = mp::cpp_int(std::string(exponentDigits));
        if (negativeExponent)
            exponent = -exponent;
    }
    if (!rest.empty())
        return std::nullopt;

    const std::string digits = std::string(integerPart) + std::string(fractionPart);
    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos)
        return ExactDecimal{}; // zero, whatever its sign and exponent
    const std::size_t last = digits.find_last_not_of('0');
    value.digits = digits.substr(first, last - first + 1);
    value.exponent = exponent + static_cast<long long>(integerPart.size()) - static_cast<long long>(first);
    return value;
}

} // namespace

bool operator==(const JsonNumber &a, const JsonNumber &b)
{
    if (a.token == b.token)
        return true;
    // The common case, masked passwords and pads: plain integers have one spelling each.
    if (is_json_integer(a.token) && is_json_integer(b.token))
        return canonical_integer(a.token) == canonical_integer(b.token);
    // Fractions and exponents only come from hand-edited stores. Their values are compared
    // exactly: through a double, 1e400 would equal 2e400 and 0.1 would equal 0.10000000000000000001.
    const std::optional<ExactDecimal> exactA = exact_value(a.token);
    const std::optional<ExactDecimal> exactB = exact_value(b.token);
    return exactA && exactB && *exactA == *exactB;
}

bool JsonNumber::isNonNegativeInteger() const { return token == "-0" || all_digits(token); }

const JsonValue *JsonObject::find(std::string_view name) const
{
    for (const JsonMember &member : members)
        if (member.name == name)
            return &member.value;
    return nullptr;
}

JsonValue *JsonObject::find(std::string_view name) { return const_cast<JsonValue *>(std::as_const(*this).find(name)); }

void JsonObject::set(std::string_view name, JsonValue value)
{
    if (JsonValue *existing = find(name))
        *existing = std::move(value);
    else
        members.push_back({std::string(name), std::move(value)});
}

bool operator==(const JsonObject &a, const JsonObject &b)
{
    // Member names are unique within an object (the reader merges repeated ones), so equal
    // sizes and a match for every member of one side make the same set of names.
    if (a.members.size() != b.members.size())
        return false;
    // A record as the program writes it has four members: looking each one up costs less
    // than sorting, and allocates nothing.
    constexpr std::size_t kLookUpEach = 16;
    if (a.members.size() <= kLookUpEach) {
        return std::all_of(a.members.begin(), a.members.end(), [&](const JsonMember &member) {
            const JsonValue *other = b.find(member.name);
            return other && *other == member.value;
        });
    }
    // A hand-made record with many members: both sides sorted by name and walked side by
    // side, n log n instead of n squared.
    const auto by_name = [](const JsonObject &object) {
        std::vector<const JsonMember *> sorted;
        sorted.reserve(object.members.size());
        for (const JsonMember &member : object.members)
            sorted.push_back(&member);
        std::sort(sorted.begin(), sorted.end(),
                  [](const JsonMember *x, const JsonMember *y) { return x->name < y->name; });
        return sorted;
    };
    const std::vector<const JsonMember *> sortedA = by_name(a);
    const std::vector<const JsonMember *> sortedB = by_name(b);
    return std::equal(sortedA.begin(), sortedA.end(), sortedB.begin(), [](const JsonMember *x, const JsonMember *y) {
        return x->name == y->name && x->value == y->value;
    });
}

bool operator==(const JsonValue &a, const JsonValue &b) { return a.data == b.data; }

} // namespace quillock
