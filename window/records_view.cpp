/*
 * Draws a model as rows of one common height and keeps no data for single rows. The vertical
 * scroll bar counts rows, not pixels, so every position follows from its value and the row height:
 * rowAt() turns a y into a row, visualRect() turns a row into a place, and painting, hit testing
 * and selecting must agree with both. The cached height is cleared when the model is set or reset,
 * and updateGeometries() then fits the header and the scroll range. Changes of the current cell
 * and of the focus go to screen readers through announceCurrentCell(), which a flag holds back
 * while focus is arriving.
 */
#include "window/records_view.h"

#include "window/records_accessible.h"

#include <QAccessible>
#include <QHeaderView>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace quillock {

namespace {
// A pen is centred on its line, so paintEvent() insets the outline by half this width, 1 pixel, to
// keep the stroke inside the viewport.
constexpr int kFocusEdge = 2; // pixels
} // namespace

RecordsView::RecordsView(QWidget *parent)
    : QAbstractItemView(parent)
    , header_(new QHeaderView(Qt::Horizontal, this))
{
    // Done before a screen reader can ask about this view, so that it gets the table and not a
    // generic widget.
    RecordsViewAccessible::install();
    setVerticalScrollMode(ScrollPerItem);
    header_->setSectionsClickable(false);
    // A resized section moves the cells under it, and the header repaints only itself.
    connect(header_, &QHeaderView::sectionResized, viewport(), qOverload<>(&QWidget::update));
    connect(header_, &QHeaderView::geometriesChanged, this, &RecordsView::updateGeometries);
}

RecordsView::~RecordsView()
{
    // The header goes with the widget's children, after this part of the view: what it
    // signals on its way out must not reach a view that is no longer here.
    header_->disconnect(this);
}

void RecordsView::setModel(QAbstractItemModel *model)
{
    QAbstractItemView::setModel(model);
    // The header has to follow the same model, as its sections supply the x position and width of
    // each cell.
    header_->setModel(model);
    // The height was measured on the old model's first row and has to be measured again.
    rowHeight_ = 0;
}

int RecordsView::columnWidth(int column) const { return header_->sectionSize(column); }

int RecordsView::rowCount() const { return model() ? model()->rowCount(rootIndex()) : 0; }

// The first row stands for all: the height is the largest of the font height and the delegates'
// size hints in row 0. A font height of 17 and hints of 19, 24 and 19 give 24. An empty list uses
// the font height for the time being.
int RecordsView::rowHeight() const
{
    if (rowHeight_ > 0)
        return rowHeight_;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    int height = option.fontMetrics.height();
    if (rowCount() > 0) {
        for (int column = 0; column < model()->columnCount(rootIndex()); ++column) {
            const QModelIndex index = model()->index(0, column, rootIndex());
            height = std::max(height, itemDelegateForIndex(index)->sizeHint(option, index).height());
        }
        rowHeight_ = height; // kept only once a row has been measured
    }
    return height;
}

int RecordsView::firstShownRow() const { return verticalScrollBar()->value(); }

// A viewport 250 high with rows of 24 shows 10 whole rows. The minimum of 1 keeps paging and
// scrolling moving when not even one row fits.
int RecordsView::wholeRowsShown() const { return std::max(1, viewport()->height() / rowHeight()); }

// The result is not limited to existing rows, so callers clamp or test it. With rows of 24 and row
// 10 on top, y = 50 gives 12, y = -1 and y = -24 give 9, and y = -25 gives 8; plain division would
// turn -1 into 0 and name row 10.
int RecordsView::rowAt(int y) const
{
    const int height = rowHeight();
    // Rounded down, above the viewport too.
    const int rows = y >= 0 ? y / height : -((-y + height - 1) / height);
    return firstShownRow() + rows;
}

QRect RecordsView::visualRect(const QModelIndex &index) const
{
    if (!index.isValid() || index.parent() != rootIndex())
        return {};
    const int height = rowHeight();
    // Rows outside the viewport get a place too: with row 10 on top and a height of 24, row 8 lies
    // at y = -48.
    return {header_->sectionViewportPosition(index.column()), (index.row() - firstShownRow()) * height,
            header_->sectionSize(index.column()), height};
}

void RecordsView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!index.isValid())
        return;
    const int row = index.row();
    const int first = firstShownRow();
    const int shown = wholeRowsShown();
    // A row that is already wholly visible leaves the list where it is under EnsureVisible. With
    // rows 10 to 19 shown, asking for row 25 makes row 16 the top, so that 25 comes last.
    int top = first;
    switch (hint) {
    case EnsureVisible:
        if (row < first)
            top = row;
        else if (row >= first + shown)
            top = row - shown + 1;
        break;
    case PositionAtTop:
        top = row;
        break;
    case PositionAtBottom:
        top = row - shown + 1;
        break;
    case PositionAtCenter:
        top = row - shown / 2;
        break;
    }
    // The scroll bar limits the value to its range, so a top below 0 or past the end needs no
    // check above.
    verticalScrollBar()->setValue(top);
}

QModelIndex RecordsView::indexAt(const QPoint &point) const
{
    const int row = rowAt(point.y());
    const int column = header_->logicalIndexAt(point.x());
    // The row is tested because rowAt() can go past either end, and the column because
    // logicalIndexAt() returns -1 where there is no section.
    if (row < 0 || row >= rowCount() || column < 0)
        return {};
    return model()->index(row, column, rootIndex());
}

QModelIndex RecordsView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers)
{
    const int rows = rowCount();
    if (rows == 0)
        return {};
    const QModelIndex current = currentIndex();
    // Without a current row the count starts at -1, so that moving down reaches row 0 and a page
    // of 10 reaches row 9.
    const int row = current.isValid() ? current.row() : -1;
    const int column = current.isValid() ? current.column() : 0;
    int next = row;
    switch (cursorAction) {
    case MoveUp:
    case MovePrevious:
        next = row - 1;
        break;
    case MoveDown:
    case MoveNext:
        next = row + 1;
        break;
    case MovePageUp:
        next = row - wholeRowsShown();
        break;
    case MovePageDown:
        next = row + wholeRowsShown();
        break;
    case MoveHome:
        next = 0;
        break;
    case MoveEnd:
        next = rows - 1;
        break;
    case MoveLeft:
    case MoveRight:
        break;
    }
    // Steps past either end stop at the first or last row. Left and right keep the row, and the
    // column is kept throughout.
    return model()->index(std::clamp(next, 0, rows - 1), column, rootIndex());
}

int RecordsView::horizontalOffset() const { return 0; } // the columns fit: no horizontal scrolling

// In pixels, although the scroll bar counts rows: row 10 on top with a height of 24 gives 240.
int RecordsView::verticalOffset() const { return firstShownRow() * rowHeight(); }

bool RecordsView::isIndexHidden(const QModelIndex &) const { return false; }

void RecordsView::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command)
{
    const int rows = rowCount();
    if (rows == 0 || !selectionModel())
        return;
    // Clamping lets a drag beyond the list select up to its first or last row.
    const int top = std::clamp(rowAt(rect.top()), 0, rows - 1);
    const int bottom = std::clamp(rowAt(rect.bottom()), 0, rows - 1);
    const int lastColumn = model()->columnCount(rootIndex()) - 1;
    // The rectangle's x is ignored and the full width is taken, so that rows are selected whole.
    // The smaller row goes first because a range must run from top to bottom.
    const QItemSelection selection(model()->index(std::min(top, bottom), 0, rootIndex()),
                                   model()->index(std::max(top, bottom), lastColumn, rootIndex()));
    selectionModel()->select(selection, command);
}

QRegion RecordsView::visualRegionForSelection(const QItemSelection &selection) const
{
    QRegion region;
    const int height = rowHeight();
    const int first = firstShownRow();
    // The extra row covers one that is cut off at the bottom edge: 250 / 24 is 10, yet an eleventh
    // row shows in part.
    const int last = first + viewport()->height() / height + 1;
    for (const QItemSelectionRange &range : selection) {
        // Each range is cut to the rows on screen, so a selection of a million rows costs no more
        // than a short one. With row 10 on top, rows 5 to 12 become 10 to 12, a strip 72 high at y
        // = 0.
        const int top = std::max(range.top(), first);
        const int bottom = std::min(range.bottom(), last);
        if (top <= bottom)
            region += QRect(0, (top - first) * height, viewport()->width(), (bottom - top + 1) * height);
    }
    return region;
}

void RecordsView::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    // The rows come first so that the focus edge lies over them.
    paintRows(painter, event->rect());
    if (hasFocus()) {
        // The list shows it has the focus also when it has no rows, or no current one.
        painter.setPen(QPen(palette().color(QPalette::Highlight), kFocusEdge));
        // Without this the rectangle could be filled and hide the rows.
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(viewport()->rect().adjusted(kFocusEdge / 2, kFocusEdge / 2, -kFocusEdge / 2, -kFocusEdge / 2));
    }
}

void RecordsView::paintRows(QPainter &painter, const QRect &dirty)
{
    const int rows = rowCount();
    if (rows == 0)
        return;
    const int columns = model()->columnCount(rootIndex());
    const int height = rowHeight();
    // Only rows touching the area to repaint are visited. If that area lies below the last row,
    // first exceeds last and the loop does nothing.
    const int first = std::max(firstShownRow(), rowAt(dirty.top()));
    const int last = std::min(rows - 1, rowAt(dirty.bottom()));
    const QModelIndex current = currentIndex();
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QStyle::State base = option.state;
    for (int row = first; row <= last; ++row) {
        const int y = (row - firstShownRow()) * height;
        for (int column = 0; column < columns; ++column) {
            const QModelIndex index = model()->index(row, column, rootIndex());
            option.rect = QRect(header_->sectionViewportPosition(column), y, header_->sectionSize(column), height);
            if (!option.rect.intersects(dirty))
                continue;
            // One option serves all cells, so the state starts afresh each time; otherwise a
            // selected or focused cell would pass its look on to the next.
            option.state = base;
            if (selectionModel() && selectionModel()->isSelected(index))
                option.state |= QStyle::State_Selected;
            if (index == current && hasFocus())
                option.state |= QStyle::State_HasFocus;
            itemDelegateForIndex(index)->paint(&painter, option, index);
        }
    }
}

void RecordsView::updateGeometries()
{
    const int headerHeight = header_->sizeHint().height();
    // Set only on a change, because new margins resize the viewport, and its resize event leads
    // back to this method.
    if (viewportMargins().top() != headerHeight)
        setViewportMargins(0, headerHeight, 0, 0);
    // Read after the margins are set, as the header is placed directly above the viewport and
    // takes its width.
    const QRect shown = viewport()->geometry();
    header_->setGeometry(shown.left(), shown.top() - headerHeight, shown.width(), headerHeight);

    const int rows = rowCount();
    const int shownRows = wholeRowsShown();
    // The largest value puts the last row at the bottom: 100 rows with 10 shown give 0 to 90, and
    // 90 shows rows 90 to 99. A list that fits gets 0 to 0.
    verticalScrollBar()->setRange(0, std::max(0, rows - shownRows));
    verticalScrollBar()->setPageStep(shownRows);
    verticalScrollBar()->setSingleStep(1);
    QAbstractItemView::updateGeometries();
}

void RecordsView::scrollContentsBy(int, int)
{
    // The scroll position is a row number: every row shown moves, so all are painted anew.
    viewport()->update();
}

void RecordsView::reset()
{
    // The base class first lets go of the old current cell and selection; the height and scroll
    // range are then worked out from the new rows.
    QAbstractItemView::reset();
    rowHeight_ = 0;
    updateGeometries();
    // The rows a screen reader was told of are gone: it drops what it made for them.
    if (QAccessible::isActive()) {
        // Qt passes this event on to RecordsViewAccessible::modelChange(), which drops the cells.
        QAccessibleTableModelChangeEvent event(this, QAccessibleTableModelChangeEvent::ModelReset);
        QAccessible::updateAccessibility(&event);
    }
}

void RecordsView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QAbstractItemView::currentChanged(current, previous);
    // While focus arrives, the queued call in focusInEvent() does the announcing; speaking here
    // too would come before the list itself is announced.
    if (!enteringFocus_)
        announceCurrentCell();
}

void RecordsView::focusInEvent(QFocusEvent *event)
{
    // Set before the base handler, which may itself choose a current cell when there is none and
    // so call currentChanged().
    enteringFocus_ = true;
    QAbstractItemView::focusInEvent(event);
    // The row that is current on entering the list from the keyboard is selected too, as
    // moving it selects the row moved to: otherwise a first Down would leave it unheard and
    // act on no row. A click selects the row it lands on itself.
    const QModelIndex current = currentIndex();
    // A row that is already selected is left alone, so that returning to the list does not reduce
    // a selection of several rows to one.
    if (current.isValid() && event->reason() != Qt::MouseFocusReason && selectionModel()
        && !selectionModel()->isRowSelected(current.row(), rootIndex()))
        selectionModel()->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    enteringFocus_ = false;
    viewport()->update(); // the focus edge
    // QWidget tells a screen reader that the list has the focus only after this handler; the
    // current row is told after that, or the list would be the last thing heard and its row
    // never read.
    QMetaObject::invokeMethod(this, &RecordsView::announceCurrentCell, Qt::QueuedConnection);
}

void RecordsView::focusOutEvent(QFocusEvent *event)
{
    QAbstractItemView::focusOutEvent(event);
    // The whole viewport is repainted, to remove both the edge and the current cell's focus mark.
    viewport()->update();
}

void RecordsView::announceCurrentCell()
{
    const QModelIndex current = currentIndex();
    // Tested when the call runs, not when it was queued: by then the focus may have moved on or
    // the list may have been refilled.
    if (!QAccessible::isActive() || !current.isValid() || !hasFocus())
        return;
    // A dynamic cast, as Qt could return an interface of another type, which has no childIndex().
    const auto *table = dynamic_cast<RecordsViewAccessible *>(QAccessible::queryAccessibleInterface(this));
    if (!table)
        return;
    QAccessibleEvent event(this, QAccessible::Focus);
    // Naming the child makes the event about the cell and not the whole list. The number includes
    // the header row: row 4, column 1 of 3 is child 16.
    event.setChild(table->childIndex(current.row(), current.column()));
    QAccessible::updateAccessibility(&event);
}

} // namespace quillock
