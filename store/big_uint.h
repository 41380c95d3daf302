#pragma once

#include <boost/multiprecision/cpp_int.hpp>

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillock {

// A non-negative integer of unlimited size: the pad and the masked password of a record.
class BigUInt {
public:
    BigUInt() = default;

    // Digits as a JSON integer token gives them: no sign (a lone "-0" is zero),
    // no leading zeros, no fraction or exponent. Anything else throws Error.
    static BigUInt fromDecimal(std::string_view digits);
    // The first byte is the least significant; no bytes give zero.
    static BigUInt fromBytesLE(std::span<const unsigned char> bytes);

    std::string toDecimal() const;
    // Exactly `width` bytes, least significant first; the caller makes sure the value fits.
    std::vector<unsigned char> toBytesLE(std::size_t width) const;
    std::size_t bitLength() const;
    bool isZero() const { return value_.is_zero(); }

    friend BigUInt operator^(const BigUInt &a, const BigUInt &b);
    friend bool operator==(const BigUInt &a, const BigUInt &b) { return a.value_ == b.value_; }

private:
    explicit BigUInt(boost::multiprecision::cpp_int value) : value_(std::move(value)) {}
    boost::multiprecision::cpp_int value_;
};

} // namespace quillock
