#pragma once

#include <QAbstractTableModel>
#include <QString>

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace quillock {

// The records list's rows: username, remark and masked password, as texts and nothing
// else. All cells live in one block, converted for display only when the view asks, so
// that a large store fills the list quickly and in little memory.
class RecordsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The list's columns: the username, the remark and the masked password.
    enum Column { Username = 0, Remark = 1, Masked = 2, ColumnCount = 3 };

    // The most characters (code points) of a cell the view is given to lay out; a longer
    // cell shows its beginning and an ellipsis. Far more than a column shows, and small
    // enough that a hand-made cell of millions of characters repaints at once. The cells
    // kept here, and every lookup, stay whole.
    static constexpr std::size_t kShownCellCharacters = 4096;

    // Rows gathered before they are shown, in little more memory than their cells' text
    // (a store of millions of empty records must not cost many times its own size). Every
    // cell is kept in one block as its length, in 7-bit groups, followed by its bytes; the
    // block offset of every kRowsPerMark-th row marks where to start reading, so a cell is
    // found by skipping at most kRowsPerMark - 1 rows.
    class Rows {
    public:
        // Makes room for the rows of a store of `storeBytes` bytes, whose cells and their
        // lengths take no more than the store's own text in any usual store: growing by
        // doubling would briefly hold two copies of every cell. Room not filled is never
        // touched.
        void reserveForStore(std::size_t storeBytes);
        void add(std::string_view username, std::string_view remark, std::string_view masked);
        std::size_t size() const { return count_; }

        // A cell whole, as added.
        std::string_view cell(std::size_t row, Column column) const;

    private:
        static constexpr std::size_t kRowsPerMark = 16;
        std::string text_;               // every cell, each after its length
        std::vector<std::size_t> marks_; // where rows 0, kRowsPerMark, 2 * kRowsPerMark... start in text_
        std::size_t count_ = 0;
    };

    explicit RecordsModel(QObject *parent = nullptr);

    void clear();
    void setRows(Rows rows);

    // A cell whole, as stored.
    std::string_view cell(int row, Column column) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    Rows rows_;
};

} // namespace quillock
