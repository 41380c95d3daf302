#pragma once

#include <QAbstractItemView>

class QHeaderView;
class QPainter;

namespace quillock {

// The records list: the rows of a table model under a header, all of one height, scrolled a
// row at a time, selected whole. Unlike QTreeView it keeps nothing for each row: it works
// out which rows the viewport shows from the scroll position, so a store of millions of
// records costs the view no more than a store of ten. A screen reader sees it as a table
// (RecordsViewAccessible) and hears the current row's cells as the current row moves.
class RecordsView : public QAbstractItemView {
    Q_OBJECT

public:
    explicit RecordsView(QWidget *parent = nullptr);
    ~RecordsView() override;

    void setModel(QAbstractItemModel *model) override;
    QHeaderView *header() const { return header_; }
    int columnWidth(int column) const;
    // The height of every row: that of the first row as the delegate sizes it.
    int rowHeight() const;

    QRect visualRect(const QModelIndex &index) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint &point) const override;

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex &index) const override;
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;
    void paintEvent(QPaintEvent *event) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void reset() override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void paintRows(QPainter &painter, const QRect &dirty);
    // Tells a screen reader which cell holds the focus now.
    void announceCurrentCell();

    int rowCount() const;
    int firstShownRow() const;
    // Rows that fit the viewport whole (at least one).
    int wholeRowsShown() const;
    // The row at viewport height `y`, possibly outside the model's rows.
    int rowAt(int y) const;

    QHeaderView *header_;
    mutable int rowHeight_ = 0;  // worked out when first needed after a reset
    bool enteringFocus_ = false; // the current row is told once the list has the focus
};

} // namespace quillock
