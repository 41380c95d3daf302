#include "store/json_value.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace quillock {

namespace {

bool all_digits(std::string_view s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The integer token with "-0" folded into "0", so that equal integers have equal text.
std::string_view canonical_integer(std::string_view token)
{
    return token == "-0" ? std::string_view("0") : token;
}

} // namespace

bool operator==(const JsonNumber &a, const JsonNumber &b)
{
    if (a.isInteger() && b.isInteger())
        return canonical_integer(a.token) == canonical_integer(b.token);
    // Fractions and exponents only come from hand-edited stores; compare their values.
    return std::strtod(a.token.c_str(), nullptr) == std::strtod(b.token.c_str(), nullptr);
}

bool JsonNumber::isInteger() const
{
    const std::string_view digits = !token.empty() && token.front() == '-' ? std::string_view(token).substr(1) : token;
    return all_digits(digits);
}

bool JsonNumber::isNonNegativeInteger() const
{
    return token == "-0" || all_digits(token);
}

const JsonValue *JsonObject::find(std::string_view name) const
{
    for (const JsonMember &member : members)
        if (member.name == name)
            return &member.value;
    return nullptr;
}

JsonValue *JsonObject::find(std::string_view name)
{
    return const_cast<JsonValue *>(std::as_const(*this).find(name));
}

void JsonObject::set(std::string_view name, JsonValue value)
{
    if (JsonValue *existing = find(name))
        *existing = std::move(value);
    else
        members.push_back({std::string(name), std::move(value)});
}

bool operator==(const JsonObject &a, const JsonObject &b)
{
    // Member names are unique within an object, so equal sizes and a match for
    // every member of one side make the same set of names.
    if (a.members.size() != b.members.size())
        return false;
    return std::all_of(a.members.begin(), a.members.end(), [&](const JsonMember &member) {
        const JsonValue *other = b.find(member.name);
        return other && *other == member.value;
    });
}

bool operator==(const JsonValue &a, const JsonValue &b)
{
    return a.data == b.data;
}

} // namespace quillock
