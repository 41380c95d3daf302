#pragma once

#include "store/big_uint.h"
#include "store/json_value.h"

#include <string>
#include <string_view>

namespace quillock {

// One stored entry: a JSON object that keeps every member it was read with, in place.
// The program writes `keys`, `username`, `password` and `inf`, in that order.
using Record = JsonObject;

namespace member {
inline constexpr std::string_view keys = "keys";         // the pad, a BigUInt
inline constexpr std::string_view username = "username"; // text; lookups match it exactly
inline constexpr std::string_view password = "password"; // the masked password, a BigUInt
inline constexpr std::string_view inf = "inf";           // the user's remark
} // namespace member

Record make_record(const BigUInt &pad, std::string username, const BigUInt &masked, std::string inf);

// What a lookup yields when it finds nothing: all four members hold the text "发生错误".
Record placeholder_record();

// The member's text, or null when it is missing or not text.
const std::string *text_member(const Record &record, std::string_view name);

// The member as a BigUInt. Throws Error when it is missing or not a non-negative integer,
// as it is in the placeholder record.
BigUInt number_member(const Record &record, std::string_view name);

// What a list cell shows of a member: its text, a missing member as "", any other value
// as its JSON text (a masked password as its decimal digits).
std::string cell_text(const Record &record, std::string_view name);
// Whether that cell would show exactly `cell`, without building its text.
bool cell_equals(const Record &record, std::string_view name, std::string_view cell);

} // namespace quillock
