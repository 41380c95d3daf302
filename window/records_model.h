#pragma once

#include <QAbstractTableModel>
#include <QString>

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace quillock {

// The records list's rows: username, remark and masked password, as texts and nothing
// else. All cells live in one UTF-8 block, converted for display only when the view asks,
// so that a large store fills the list quickly and in little memory.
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
    using Row = std::array<QString, ColumnCount>;

    // Rows gathered before they are shown.
    class Rows {
    public:
        // Makes room for the rows of a store of `storeBytes` bytes, whose cells take no
        // more than the store's own text in any usual store: growing by doubling would
        // briefly hold two copies of every cell. Room not filled is never touched.
        void reserveForStore(std::size_t storeBytes);
        void add(std::string_view username, std::string_view remark, std::string_view masked);
        std::size_t size() const { return ends_.size() / ColumnCount; }

    private:
        friend class RecordsModel;
        std::string text_;              // every cell, one after another
        std::vector<std::size_t> ends_; // where each cell ends in text_
    };

    explicit RecordsModel(QObject *parent = nullptr);

    void clear();
    void setRows(Rows rows);

    // A cell whole, as stored.
    std::string_view cell(int row, Column column) const;
    Row row(int index) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    Rows rows_;
};

} // namespace quillock
