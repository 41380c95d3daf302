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

void RecordsModel::Rows::reserveForStore(std::size_t storeBytes)
{
    // No record the program writes is shorter than its four member names.
    constexpr std::size_t kShortestRecordBytes = 48;
    text_.reserve(storeBytes);
    ends_.reserve((storeBytes / kShortestRecordBytes + 1) * ColumnCount);
}

void RecordsModel::Rows::add(std::string_view username, std::string_view remark, std::string_view masked)
{
    for (std::string_view cell : {username, remark, masked}) {
        text_ += cell;
        ends_.push_back(text_.size());
    }
}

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

std::string_view RecordsModel::cell(int row, Column column) const
{
    const std::size_t index = static_cast<std::size_t>(row) * ColumnCount + column;
    const std::size_t begin = index == 0 ? 0 : rows_.ends_[index - 1];
    return std::string_view(rows_.text_).substr(begin, rows_.ends_[index] - begin);
}

RecordsModel::Row RecordsModel::row(int index) const
{
    Row cells;
    for (int column = 0; column < ColumnCount; ++column) {
        const std::string_view text = cell(index, Column(column));
        cells[static_cast<std::size_t>(column)] = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    }
    return cells;
}

int RecordsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int RecordsModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant RecordsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole)
        return shown_text(cell(index.row(), Column(index.column())));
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
