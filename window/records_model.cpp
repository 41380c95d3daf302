#include "window/records_model.h"

#include "window/texts.h"

namespace quillock {

namespace {

// The cell as the view gets it: its first kShownCellCharacters code points, cut between
// two of them (never inside a UTF-8 sequence, so never inside a surrogate pair once
// converted), then an ellipsis. Only the part shown is converted.
QString shown_text(std::string_view cell)
{
    std::size_t characters = 0;
    for (std::size_t at = 0; at < cell.size(); ++at) {
        const bool startsCharacter = (static_cast<unsigned char>(cell[at]) & 0xC0) != 0x80;
        if (startsCharacter && characters++ == RecordsModel::kShownCellCharacters)
            return QString::fromUtf8(cell.data(), static_cast<qsizetype>(at)) + QChar(0x2026);
    }
    return QString::fromUtf8(cell.data(), static_cast<qsizetype>(cell.size()));
}

} // namespace

RecordsModel::RecordsModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

void RecordsModel::clear() { setRows({}); }

void RecordsModel::setRows(Rows rows)
{
    beginResetModel();
    // Swapped, not move-assigned: a moved-into std::string may keep its old buffer, and the
    // old rows must be gone before the next filling builds new ones.
    std::swap(rows_, rows);
    endResetModel();
}

MemberText RecordsModel::cell(int row, Column column) const
{
    return rows_.cell(static_cast<std::size_t>(row), column);
}

std::string RecordsModel::text(int row, Column column) const { return text_of(cell(row, column)); }

int RecordsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int RecordsModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant RecordsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole) {
        const MemberText shown = cell(index.row(), Column(index.column()));
        // An escaped cell is decoded only as far as it is shown.
        if (shown.escaped)
            return shown_text(decode_written_string(shown.bytes, kShownCellCharacters + 1));
        return shown_text(shown.bytes);
    }
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    return {};
}

QVariant RecordsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    if (role != Qt::DisplayRole)
        return {};
    static const char *const kHeadings[ColumnCount]
        = {texts::kUsernameLabel, texts::kRemarkLabel, texts::kPasswordLabel};
    return QString::fromUtf8(kHeadings[section]);
}

} // namespace quillock
