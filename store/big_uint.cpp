#include "store/big_uint.h"

#include "store/error.h"

#include <algorithm>
#include <iterator>

namespace quillock {

namespace mp = boost::multiprecision;

BigUInt BigUInt::fromDecimal(std::string_view digits)
{
    // cpp_int reads a leading zero as octal and accepts signs and hex: let only a plain
    // JSON integer through ("-0" is zero; JSON allows no other leading zero).
    if (digits == "-0")
        return BigUInt();
    const bool wellFormed = !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })
        && (digits.size() == 1 || digits.front() != '0');
    if (!wellFormed)
        throw Error::notAnInteger(digits);
    return BigUInt(mp::cpp_int(std::string(digits)));
}

BigUInt BigUInt::fromBytesLE(std::span<const unsigned char> bytes)
{
    BigUInt result;
    if (!bytes.empty()) // import_bits cannot take an empty range
        mp::import_bits(result.value_, bytes.begin(), bytes.end(), 8, false);
    return result;
}

std::string BigUInt::toDecimal() const
{
    return value_.str();
}

std::vector<unsigned char> BigUInt::toBytesLE(std::size_t width) const
{
    std::vector<unsigned char> bytes;
    bytes.reserve(width);
    if (!value_.is_zero())
        mp::export_bits(value_, std::back_inserter(bytes), 8, false); // the fewest bytes
    bytes.resize(width, 0);
    return bytes;
}

std::size_t BigUInt::bitLength() const
{
    return value_.is_zero() ? 0 : mp::msb(value_) + 1; // msb(0) throws
}

BigUInt operator^(const BigUInt &a, const BigUInt &b)
{
    return BigUInt(a.value_ ^ b.value_);
}

} // namespace quillock
