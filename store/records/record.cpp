/*
 * Builds records and reads their members back by name. Numbers stay decimal tokens in the record,
 * and number_member alone turns one into a BigUInt. A missing member is null to text_member, an
 * error to number_member and empty text to the other two readers.
 */
#include "store/records/record.h"

#include "store/error.h"
#include "store/json/json_writer.h"

namespace quillock {

namespace {
constexpr const char *kPlaceholderText = "发生错误";
}

Record make_record(const BigUInt &pad, std::string username, const BigUInt &masked, std::string inf)
{
    Record record;
    record.members = {
        {std::string(member::keys), JsonValue::number(pad.toDecimal())},
        {std::string(member::username), JsonValue::string(std::move(username))},
        {std::string(member::password), JsonValue::number(masked.toDecimal())},
        {std::string(member::inf), JsonValue::string(std::move(inf))},
    };
    return record;
}

Record placeholder_record()
{
    Record record;
    // The two numeric members hold text here as well, so number_member throws on them instead of
    // yielding a number.
    for (std::string_view name : {member::username, member::password, member::keys, member::inf})
        record.members.push_back({std::string(name), JsonValue::string(kPlaceholderText)});
    return record;
}

const std::string *text_member(const Record &record, std::string_view name)
{
    const JsonValue *value = record.find(name);
    return value ? value->asString() : nullptr;
}

BigUInt number_member(const Record &record, std::string_view name)
{
    const JsonValue *value = record.find(name);
    if (!value)
        throw Error::member(Error::Kind::MissingMember, std::string(name));
    const JsonNumber *number = value->asNumber();
    if (!number || !number->isNonNegativeInteger())
        throw Error::member(Error::Kind::NotNonNegativeInteger, std::string(name));
    // Checked before the conversion, whose cost the limit bounds: 65536 * 241 / 100 + 1 = 157942
    // digits still pass, the division rounding down.
    if (number->token.size() > kMaxNumberDigits)
        throw Error::numberTooLong(std::string(name), kMaxNumberDigits);
    return BigUInt::fromDecimal(number->token);
}

std::string member_text(const Record &record, std::string_view name)
{
    const JsonValue *value = record.find(name);
    return value ? value_text(*value) : std::string();
}

bool member_text_equals(const Record &record, std::string_view name, std::string_view text)
{
    const JsonValue *value = record.find(name);
    if (!value)
        return text.empty();
    // Compared without JSON quotes, so the string "12" and the number 12 both match the text 12.
    if (const std::string *own = value->asString())
        return *own == text;
    // The token decides, not the value: 1.0 does not match 1.
    if (const JsonNumber *number = value->asNumber())
        return number->token == text;
    return store_json_text(*value) == text;
}

} // namespace quillock
