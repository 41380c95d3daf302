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

void RecordsModel::Rows::reserveForStore(std::size_t storeBytes)
{
    // The shortest record, "{}" and the separator before the next one, takes three bytes of
    // the store, and its three empty cells take three bytes here: one length each.
    constexpr std::size_t kShortestRecordBytes = 3;
    text_.reserve(storeBytes);
    marks_.reserve(storeBytes / kShortestRecordBytes / kRowsPerMark + 1);
}

void RecordsModel::Rows::add(std::string_view username, std::string_view remark, std::string_view masked)
{
    if (count_ % kRowsPerMark == 0)
        marks_.push_back(text_.size());
    for (std::string_view cell : {username, remark, masked}) {
        append_length(text_, cell.size());
        text_ += cell;
    }
    ++count_;
}

std::string_view RecordsModel::Rows::cell(std::size_t row, Column column) const
{
    const std::string_view text(text_);
    std::size_t at = marks_[row / kRowsPerMark];
    for (std::size_t cells = (row % kRowsPerMark) * ColumnCount + column; cells > 0; --cells)
        at += read_length(text, at);
    const std::size_t length = read_length(text, at);
    return text.substr(at, length);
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
    return rows_.cell(static_cast<std::size_t>(row), column);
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
