#include "window/rows.h"

namespace quillock {

namespace {

// A cell's length, seven bits at a time from the lowest, each group but the last with its
// high bit set: one byte for a cell of up to 127 bytes, so an empty cell costs one byte.
void append_length(std::string &text, std::size_t length)
{
    for (; length >= 0x80; length >>= 7)
        text += static_cast<char>((length & 0x7F) | 0x80);
    text += static_cast<char>(length);
}

// Reads the length at `at`, and moves `at` past it.
std::size_t read_length(std::string_view text, std::size_t &at)
{
    std::size_t length = 0;
    for (unsigned shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(text[at++]);
        length |= static_cast<std::size_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0)
            return length;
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

void Rows::add(std::string_view username, std::string_view remark, std::string_view masked)
{
    if (count_ % kRowsPerMark == 0)
        marks_.push_back(text_.size());
    for (std::string_view cell : {username, remark, masked}) {
        append_length(text_, cell.size());
        text_ += cell;
    }
    ++count_;
}

std::string_view Rows::cell(std::size_t row, std::size_t column) const
{
    const std::string_view text(text_);
    std::size_t at = marks_[row / kRowsPerMark];
    for (std::size_t cells = (row % kRowsPerMark) * kCellsPerRow + column; cells > 0; --cells)
        at += read_length(text, at);
    const std::size_t length = read_length(text, at);
    return text.substr(at, length);
}

} // namespace quillock
