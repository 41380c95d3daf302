#pragma once

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>

#include <utility>
#include <vector>

namespace quillock {

class RecordsView;

// What a screen reader sees of the records list: a table with a header cell for each column
// and a cell for each record's username, remark and masked password, showing what the view
// shows. Its children are numbered row by row, the header cells first: child i is row
// i / columns - 1 (-1 for the header) and column i % columns.
//
// Like the view, it keeps nothing per row: a cell's accessible object is made only when an
// assistive tool asks for that cell, and every one of them is dropped when the list is
// refilled. A cell stays valid while its row is in the list.
class RecordsViewAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit RecordsViewAccessible(RecordsView *view);
    ~RecordsViewAccessible() override;

    // Makes the list known to Qt's accessibility: the interface for every RecordsView.
    static void install();

    void *interface_cast(QAccessible::InterfaceType type) override;
    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *focusChild() const override;

    // The child number of the cell of `row` (-1: the header) in `column`.
    int childIndex(int row, int column) const;

    QAccessibleInterface *caption() const override { return nullptr; }
    QAccessibleInterface *summary() const override { return nullptr; }
    QAccessibleInterface *cellAt(int row, int column) const override;
    int selectedCellCount() const override;
    QList<QAccessibleInterface *> selectedCells() const override;
    QString columnDescription(int column) const override;
    QString rowDescription(int row) const override;
    int selectedColumnCount() const override;
    int selectedRowCount() const override;
    int columnCount() const override;
    int rowCount() const override;
    QList<int> selectedColumns() const override;
    QList<int> selectedRows() const override;
    bool isColumnSelected(int column) const override;
    bool isRowSelected(int row) const override;
    bool selectRow(int row) override;
    bool selectColumn(int column) override;
    bool unselectRow(int row) override;
    bool unselectColumn(int column) override;
    void modelChange(QAccessibleTableModelChangeEvent *event) override;

private:
    RecordsView *view() const;
    // The selected rows, as sorted ranges of first and last row that do not overlap.
    std::vector<std::pair<int, int>> selectedRowSpans() const;
    // Drops every cell made so far: the rows they stood for are gone.
    void dropCells();

    // The cells asked for so far, by child number, as registered with Qt's accessibility.
    mutable QHash<int, QAccessible::Id> cells_;
};

} // namespace quillock
