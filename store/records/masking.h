#pragma once

#include "store/records/big_uint.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace quillock {

// `length` bytes from the operating system's secure random source, read little-endian.
// There is no weaker fallback: Error when the source is unavailable. Zero draws nothing.
BigUInt random_secrets(std::size_t length);

struct MaskedPassword {
    BigUInt masked; // the password's UTF-8 bytes, exclusive-or the pad
    BigUInt pad;    // a fresh random pad of the same byte length
};

// Throws Error PasswordTooLong for a password of more than kMaxPasswordBytes bytes, which
// could not be unmasked again.
MaskedPassword encrypt(std::string_view passwordUtf8);

// The password back as UTF-8. Trailing zero bytes do not survive, since only significant
// bytes are counted. Throws Error when the bytes are not UTF-8.
std::string decrypt(const BigUInt &masked, const BigUInt &pad);

} // namespace quillock
