#pragma once

#include "window/rows.h"

#include <QAbstractTableModel>
#include <QString>

#include <string>
#include <string_view>

namespace quillock {

// The records list's rows: username, remark and masked password, as texts and nothing
// else. All cells live in one block, converted for display only when the view asks, so
// that a large store fills the list quickly and in little memory.
class RecordsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The list's columns: the username, the remark and the masked password.
    enum Column { Username = 0, Remark = 1, Masked = 2, ColumnCount = 3 };
    static_assert(ColumnCount == Rows::kCellsPerRow);

    // The most characters (code points) of a cell the view is given to lay out; a longer
    // cell shows its beginning and an ellipsis. Far more than a column shows, and small
    // enough that a hand-made cell of millions of characters repaints at once. The cells
    // kept here, and every lookup, stay whole.
    static constexpr std::size_t kShownCellCharacters = 4096;

    explicit RecordsModel(QObject *parent = nullptr);

    void clear();
    void setRows(Rows rows);

    // A cell as stored, a view into the list's own block; and its text whole.
    MemberText cell(int row, Column column) const;
    std::string text(int row, Column column) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    Rows rows_;
};

} // namespace quillock
