/*
 * Checks UTF-8 and decodes it one code point at a time. first_invalid_byte walks the bytes by the
 * lengths sequence_length gives, while next_code_point tests nothing, so its caller must have had
 * the text checked and must keep `pos` before the end, on the first byte of a sequence.
 */
#include "store/json/utf8.h"

namespace quillock::utf8 {

namespace {

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the well-formed sequence starting at bytes[pos], or 0 when it is ill-formed.
std::size_t sequence_length(std::string_view bytes, std::size_t pos)
{
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[pos + i]); };
    const std::size_t left = bytes.size() - pos;
    const unsigned char lead = at(0);
    if (lead < 0x80)
        return 1;
    // C0 and C1 could only spell values below 0x80, overlong, so they fall through to the 0 at the
    // end.
    if (lead >= 0xC2 && lead <= 0xDF)
        return left >= 2 && is_continuation(at(1)) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        // The length is tested first, so that at() does not read past the end.
        if (left < 3 || !is_continuation(at(1)) || !is_continuation(at(2)))
            return 0;
        if (lead == 0xE0 && at(1) < 0xA0)
            return 0; // overlong
        if (lead == 0xED && at(1) >= 0xA0)
            return 0; // UTF-16 surrogate
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (left < 4 || !is_continuation(at(1)) || !is_continuation(at(2)) || !is_continuation(at(3)))
            return 0;
        if (lead == 0xF0 && at(1) < 0x90)
            return 0; // overlong
        if (lead == 0xF4 && at(1) >= 0x90)
            return 0; // above U+10FFFF
        return 4;
    }
    return 0;
}

} // namespace

std::optional<std::size_t> first_invalid_byte(std::string_view bytes)
{
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
            ++pos;
            continue;
        }
        const std::size_t length = sequence_length(bytes, pos);
        // Gives the sequence's first byte even if a later one is at fault: an "a" followed by E2
        // 82 and nothing more gives 1.
        if (length == 0)
            return pos;
        pos += length;
    }
    return std::nullopt;
}

char32_t next_code_point(std::string_view bytes, std::size_t &pos)
{
    const auto byte = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(bytes[pos + i])); };
    const char32_t lead = byte(0);
    char32_t cp;
    std::size_t length;
    if (lead < 0x80) {
        cp = lead;
        length = 1;
    } else if (lead < 0xE0) {
        cp = ((lead & 0x1F) << 6) | (byte(1) & 0x3F);
        length = 2;
    } else if (lead < 0xF0) {
        // E2 82 AC gives 0x2000, 0x80 and 0x2C, together U+20AC.
        cp = ((lead & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
        length = 3;
    } else {
        cp = ((lead & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
        length = 4;
    }
    pos += length;
    return cp;
}

} // namespace quillock::utf8
