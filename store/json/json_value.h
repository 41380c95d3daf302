#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quillock {

class JsonValue;

struct JsonMember;

// A JSON number kept as the token it was read or built from, so that integers keep every
// digit and other numbers are written back exactly as they stood.
struct JsonNumber {
    std::string token;
    // A non-negative integer: the only numbers the program itself stores.
    bool isNonNegativeInteger() const;

    // By value: "-0" equals "0", and 1.5 equals 1.50.
    friend bool operator==(const JsonNumber &a, const JsonNumber &b);
};

// A JSON object with its members in their stored order. Equality ignores that order.
class JsonObject {
public:
    std::vector<JsonMember> members;

    const JsonValue *find(std::string_view name) const;
    JsonValue *find(std::string_view name);
    // Overwrites the member's value in place, or appends the member when it is missing.
    void set(std::string_view name, JsonValue value);

    friend bool operator==(const JsonObject &a, const JsonObject &b);
};

using JsonArray = std::vector<JsonValue>;

// Any JSON value. Strings hold UTF-8.
class JsonValue {
public:
    using Data = std::variant<std::nullptr_t, bool, JsonNumber, std::string, JsonArray, JsonObject>;

    JsonValue();
    JsonValue(Data d);
    static JsonValue string(std::string utf8);
    static JsonValue number(std::string token);

    const std::string *asString() const { return std::get_if<std::string>(&data); }
    const JsonNumber *asNumber() const { return std::get_if<JsonNumber>(&data); }
    const JsonObject *asObject() const { return std::get_if<JsonObject>(&data); }
    JsonObject *asObject() { return std::get_if<JsonObject>(&data); }
    const JsonArray *asArray() const { return std::get_if<JsonArray>(&data); }

    // Texts compare character by character, numbers by value, objects ignoring member order.
    friend bool operator==(const JsonValue &a, const JsonValue &b);

    Data data;
};

struct JsonMember {
    std::string name;
    JsonValue value;
};

// Defined once JsonMember is complete, which the containers inside a value need.
inline JsonValue::JsonValue()
    : data(nullptr)
{
}
inline JsonValue::JsonValue(Data d)
    : data(std::move(d))
{
}
inline JsonValue JsonValue::string(std::string utf8) { return JsonValue(Data(std::move(utf8))); }
inline JsonValue JsonValue::number(std::string token) { return JsonValue(Data(JsonNumber{std::move(token)})); }

} // namespace quillock
