/*
 * Wraps Boost's cpp_int behind a pointer, where zero may be a null pointer or a Number holding
 * zero. Both must act alike, so conversions and operators read through number(), which puts one
 * shared zero in place of null. Values enter through the two factories, and xor builds a new
 * Number, leaving its operands unchanged.
 */
#include "store/records/big_uint.h"

#include "store/error.h"

#include <boost/multiprecision/cpp_int.hpp>

#include <algorithm>
#include <iterator>
#include <utility>

namespace quillock {

namespace mp = boost::multiprecision;

struct BigUInt::Number {
    mp::cpp_int value;
};

BigUInt::BigUInt() = default;
BigUInt::BigUInt(std::unique_ptr<Number> number)
    : number_(std::move(number))
{
}
BigUInt::BigUInt(const BigUInt &other)
    : number_(other.number_ ? std::make_unique<Number>(*other.number_) : nullptr)
{
}
BigUInt::BigUInt(BigUInt &&other) noexcept = default;
BigUInt &BigUInt::operator=(BigUInt &&other) noexcept = default;
BigUInt::~BigUInt() = default;

BigUInt &BigUInt::operator=(const BigUInt &other)
{
    // Skipping self-assignment only saves a copy: the new Number is built before the old one goes.
    if (this != &other)
        number_ = other.number_ ? std::make_unique<Number>(*other.number_) : nullptr;
    return *this;
}

const BigUInt::Number &BigUInt::number() const
{
    static const Number zero;
    return number_ ? *number_ : zero;
}

BigUInt BigUInt::fromDecimal(std::string_view digits)
{
    // cpp_int reads a leading zero as octal and accepts signs and hex: let only a plain
    // JSON integer through ("-0" is zero; JSON allows no other leading zero).
    if (digits == "-0")
        return BigUInt();
    // "0" passes by its length of one and "10" by its first digit; "007", "+7", "1.0" and an empty
    // text throw.
    const bool wellFormed = !digits.empty()
        && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })
        && (digits.size() == 1 || digits.front() != '0');
    if (!wellFormed)
        throw Error::notAnInteger(digits);
    return BigUInt(std::make_unique<Number>(Number{mp::cpp_int(std::string(digits))}));
}

BigUInt BigUInt::fromBytesLE(std::span<const unsigned char> bytes)
{
    auto number = std::make_unique<Number>();
    if (!bytes.empty()) // import_bits cannot take an empty range
        mp::import_bits(number->value, bytes.begin(), bytes.end(), 8, false);
    return BigUInt(std::move(number));
}

std::string BigUInt::toDecimal() const { return number().value.str(); }

std::vector<unsigned char> BigUInt::toBytesLE(std::size_t width) const
{
    const mp::cpp_int &value = number().value;
    std::vector<unsigned char> bytes;
    bytes.reserve(width);
    if (!value.is_zero())
        mp::export_bits(value, std::back_inserter(bytes), 8, false); // the fewest bytes
    // export_bits stops at the highest nonzero byte, so zeros are added at the significant end:
    // 258 at width 4 gives 2, 1, 0, 0. A value too large for the width would lose its high bytes
    // here.
    bytes.resize(width, 0);
    return bytes;
}

std::size_t BigUInt::bitLength() const
{
    const mp::cpp_int &value = number().value;
    // Bits count from 0: 255 has msb 7 and length 8, 256 has msb 8 and length 9.
    return value.is_zero() ? 0 : mp::msb(value) + 1; // msb(0) throws
}

bool BigUInt::isZero() const { return number().value.is_zero(); }

BigUInt operator^(const BigUInt &a, const BigUInt &b)
{
    return BigUInt(std::make_unique<BigUInt::Number>(BigUInt::Number{a.number().value ^ b.number().value}));
}

bool operator==(const BigUInt &a, const BigUInt &b) { return a.number().value == b.number().value; }

} // namespace quillock
