#pragma once

#include "store/json/json_value.h"
#include "store/records/big_uint.h"

#include <cstddef>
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

// The longest password the program masks, in UTF-8 bytes: far more than anyone types or
// pastes, and small enough that masking and unmasking it take a fraction of a second.
inline constexpr std::size_t kMaxPasswordBytes = 64 * 1024;

// The most digits a pad or masked password may have to be unmasked: those of the longest
// password the program masks (a number below 256^n has at most n * log10(256) + 1 digits,
// and log10(256) < 2.41). A longer number was put there by hand, and turning it into a
// BigUInt would take time that grows with the square of its length (half a minute for
// three million digits).
inline constexpr std::size_t kMaxNumberDigits = kMaxPasswordBytes * 241 / 100 + 1;

// The member as a BigUInt. Throws Error when it is missing or not a non-negative integer,
// as it is in the placeholder record, and NumberTooLong when it has more than
// kMaxNumberDigits digits.
BigUInt number_member(const Record &record, std::string_view name);

// A member as text, as it is shown and matched: a text as it is, a missing member as "",
// any other value as its JSON text (a masked password as its decimal digits).
std::string member_text(const Record &record, std::string_view name);
// Whether member_text would give exactly `text`, without building it.
bool member_text_equals(const Record &record, std::string_view name, std::string_view text);

} // namespace quillock
