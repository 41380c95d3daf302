#include "window/rows.h"

namespace quillock {

namespace {

// A cell's length, doubled and plus one where the cell is escaped, seven bits at a time from
// the lowest, each group but the last with its high bit set: one byte for a cell of up to 63
// bytes, so an empty cell costs one byte.
void append_length(std::string &text, std::size_t length, bool escaped)
{
    std::size_t value = length << 1 | std::size_t(escaped);
    for (; value >= 0x80; value >>= 7)
        text += static_cast<char>((value & 0x7F) | 0x80);
    text += static_cast<char>(value);
}

// Reads the length and whether the cell is escaped at `at`, and moves `at` past them.
std::size_t read_length(std::string_view text, std::size_t &at, bool &escaped)
{
    std::size_t value = 0;
    for (unsigned shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(text[at++]);
        value |= static_cast<std::size_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) {
            escaped = (value & 1) != 0;
            return value >> 1;
        }
    }
}

} // namespace

void Rows::reserveForStore(std::size_t storeBytes)
{
    // The shortest record, "{}" and the separator before the next one, takes three bytes of
    // the store, and its three empty cells take three bytes here: one length each.
    constexpr std::size_t kShortestRecordBytes = 3;
    text_.reserve(storeBytes);
    marks_.reserve(storeBytes / kShortestRecordBytes / kRowsPerMark + 1);
}

void Rows::add(MemberText username, MemberText remark, MemberText masked)
{
    if (count_ % kRowsPerMark == 0)
        marks_.push_back(text_.size());
    for (const MemberText &cell : {username, remark, masked}) {
        append_length(text_, cell.bytes.size(), cell.escaped);
        text_ += cell.bytes;
    }
    ++count_;
}

MemberText Rows::cell(std::size_t row, std::size_t column) const
{
    const std::string_view text(text_);
    std::size_t at = marks_[row / kRowsPerMark];
    bool escaped = false;
    for (std::size_t cells = (row % kRowsPerMark) * kCellsPerRow + column; cells > 0; --cells)
        at += read_length(text, at, escaped);
    const std::size_t length = read_length(text, at, escaped);
    return {text.substr(at, length), escaped};
}

} // namespace quillock
