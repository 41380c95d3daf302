#pragma once

#include "window/records_model.h"

#include <QString>

#include <array>
#include <string>

namespace quillock::testing {

// A row of the records list as its three cells, whole: username, remark, masked password.
using ListRow = std::array<QString, RecordsModel::ColumnCount>;

inline ListRow listRow(const RecordsModel &records, int row)
{
    ListRow cells;
    for (int column = 0; column < RecordsModel::ColumnCount; ++column) {
        const std::string text = records.text(row, RecordsModel::Column(column));
        cells[static_cast<std::size_t>(column)] = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    }
    return cells;
}

} // namespace quillock::testing
