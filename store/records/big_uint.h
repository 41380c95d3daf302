#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillock {

// A non-negative integer of unlimited size: the pad and the masked password of a record.
// The arithmetic library behind it stays inside big_uint.cpp, so that the many files that
// only pass records around do not compile it.
class BigUInt {
public:
    BigUInt(); // zero
    BigUInt(const BigUInt &other);
    BigUInt(BigUInt &&other) noexcept;
    BigUInt &operator=(const BigUInt &other);
    BigUInt &operator=(BigUInt &&other) noexcept;
    ~BigUInt();

    // Digits as a JSON integer token gives them: no sign (a lone "-0" is zero),
    // no leading zeros, no fraction or exponent. Anything else throws Error.
    static BigUInt fromDecimal(std::string_view digits);
    // The first byte is the least significant; no bytes give zero.
    static BigUInt fromBytesLE(std::span<const unsigned char> bytes);

    std::string toDecimal() const;
    // Exactly `width` bytes, least significant first; the caller makes sure the value fits.
    std::vector<unsigned char> toBytesLE(std::size_t width) const;
    std::size_t bitLength() const;
    bool isZero() const;

    friend BigUInt operator^(const BigUInt &a, const BigUInt &b);
    friend bool operator==(const BigUInt &a, const BigUInt &b);

private:
    struct Number; // the value itself, defined in big_uint.cpp

    explicit BigUInt(std::unique_ptr<Number> number);
    // The value; zero's for a BigUInt without a Number.
    const Number &number() const;

    // Zero has no Number, nor has a BigUInt moved from, which is zero too.
    std::unique_ptr<Number> number_;
};

} // namespace quillock
