/*
 * Masks a password by reading its bytes as a little-endian number and xoring it with a random pad
 * drawn at the same byte length. The same xor undoes it, so decrypt needs both numbers. Byte 0x41
 * with pad 0x03 gives 0x42, and 0x42 ^ 0x03 gives 0x41 again.
 */
#include "store/records/masking.h"

#include "store/error.h"
#include "store/json/utf8.h"
#include "store/records/record.h"

#include <sodium.h>

#include <vector>

namespace quillock {

namespace {

void ensure_random_source()
{
    // Runs once; a failure is kept, so later calls throw too.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw Error(Error::Kind::RandomUnavailable);
}

std::span<const unsigned char> bytes_of(std::string_view text)
{
    return {reinterpret_cast<const unsigned char *>(text.data()), text.size()};
}

} // namespace

BigUInt random_secrets(std::size_t length)
{
    if (length == 0)
        return BigUInt();
    ensure_random_source();
    std::vector<unsigned char> bytes(length);
    randombytes_buf(bytes.data(), bytes.size());
    BigUInt pad = BigUInt::fromBytesLE(bytes);
    sodium_memzero(bytes.data(), bytes.size());
    return pad;
}

MaskedPassword encrypt(std::string_view passwordUtf8)
{
    if (passwordUtf8.size() > kMaxPasswordBytes)
        throw Error::passwordTooLong(kMaxPasswordBytes);
    const BigUInt value = BigUInt::fromBytesLE(bytes_of(passwordUtf8));
    BigUInt pad = random_secrets(passwordUtf8.size());
    // Braces evaluate left to right, so the xor reads pad before it is moved out.
    return {value ^ pad, std::move(pad)};
}

std::string decrypt(const BigUInt &masked, const BigUInt &pad)
{
    const BigUInt value = masked ^ pad;
    // Rounds up to whole bytes: 9 bits take (9 + 7) / 8 = 2.
    std::vector<unsigned char> bytes = value.toBytesLE((value.bitLength() + 7) / 8);
    std::string text(bytes.begin(), bytes.end());
    sodium_memzero(bytes.data(), bytes.size());
    if (!utf8::is_valid(text)) {
        sodium_memzero(text.data(), text.size());
        throw Error(Error::Kind::UnmaskedNotUtf8);
    }
    return text;
}

} // namespace quillock
