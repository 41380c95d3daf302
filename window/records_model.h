#pragma once

#include <QAbstractTableModel>
#include <QString>

#include <array>
#include <vector>

namespace quillock {

// The records list's rows: username, remark and masked password, as texts and nothing
// else, kept in one contiguous block so that a large store fills the list quickly.
class RecordsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Columns "a", "b" and "c" of the list.
    enum Column { ColumnA = 0, ColumnB = 1, ColumnC = 2, ColumnCount = 3 };
    using Row = std::array<QString, ColumnCount>;

    explicit RecordsModel(QObject *parent = nullptr);

    void clear();
    void setRows(std::vector<Row> rows);
    const Row &row(int index) const { return rows_[static_cast<std::size_t>(index)]; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<Row> rows_;
};

} // namespace quillock
