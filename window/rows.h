#pragma once

#include "store/json/written_members.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quillock {

// The records list's rows gathered before they are shown, three cells each (username,
// remark, masked password), in little more memory than their cells' bytes: a store of
// millions of empty records must not cost many times its own size. Every cell is kept as
// the store holds it (a string with escapes as its written bytes, decoded only when the
// cell is shown or used), in one block as its length and whether it is escaped, in 7-bit
// groups, followed by its bytes; the block offset of every kRowsPerMark-th row marks where
// to start reading, so a cell is found by skipping at most kRowsPerMark - 1 rows.
class Rows {
public:
    static constexpr std::size_t kCellsPerRow = 3;

    // Makes room for the rows of a store of `storeBytes` bytes, whose cells and their
    // lengths take no more than the store's own text in any usual store: growing by
    // doubling would briefly hold two copies of every cell. Room not filled is never
    // touched.
    void reserveForStore(std::size_t storeBytes);
    void add(MemberText username, MemberText remark, MemberText masked);
    std::size_t size() const { return count_; }

    // A cell as added, a view into the rows: `column` counts from 0, in the order of add().
    MemberText cell(std::size_t row, std::size_t column) const;

private:
    static constexpr std::size_t kRowsPerMark = 16;
    std::string text_;               // every cell, each after its length
    std::vector<std::size_t> marks_; // where rows 0, kRowsPerMark, 2 * kRowsPerMark... start in text_
    std::size_t count_ = 0;
};

} // namespace quillock
