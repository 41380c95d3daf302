/*
 * Gives assistive tools a table over the records view, built from cells that store only a view
 * pointer, a row and a column. Qt calls the registered factory to get the table object; the table
 * makes cells on demand, hands them to Qt's accessibility registry and remembers just their ids by
 * child number. Text, place and state are read from the model and the view at each call, so
 * nothing has to be kept in step with them. The child numbering is the shared key: childIndex()
 * and child() are inverses and must change together. A model change or the table's destruction
 * removes the registered cells.
 */
#include "window/records_accessible.h"

#include "window/records_model.h"
#include "window/records_view.h"
#include "window/texts.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPointer>

#include <algorithm>
#include <utility>
#include <vector>

namespace quillock {

namespace {

// The masked password is a number of dozens of digits that means nothing to the user: a
// screen reader says how many digits it has rather than reading every one of them on every
// row. A cell that is not a plain number (a store edited by hand) is read as it is shown.
QString spoken_masked_number(const QString &shown)
{
    // The empty check is needed because all_of is true for an empty range, which would be spoken
    // as a number of 0 digits. Only the characters 0 to 9 count, so "12 34" is read as it stands.
    const bool digits
        = !shown.isEmpty() && std::all_of(shown.begin(), shown.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    return digits ? texts::qs(texts::kMaskedNumberSpoken).arg(shown.size()) : shown;
}

// One cell of the list, or the header cell of a column (row -1), as a screen reader reads
// it: the text the view shows there.
class CellAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    // Nothing is checked here; isValid() judges the position at each call, because the model can
    // change after the cell is made.
    CellAccessible(RecordsView *view, int row, int column)
        : view_(view)
        , row_(row)
        , column_(column)
    {
    }

    bool isValid() const override
    {
        // Row -1 is the header, so a model of 5 rows accepts rows -1 to 4. The view pointer is
        // tested first, as the later terms go through it.
        return view_ && view_->model() && row_ >= -1 && row_ < view_->model()->rowCount() && column_ >= 0
            && column_ < view_->model()->columnCount();
    }
    // A cell has no QObject behind it, which is why child() registers it by id instead of letting
    // Qt find it through an object.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
    // Yields the table object that Qt keeps for the view, the same pointer at each call;
    // indexOfChild() relies on that when it compares parents.
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(view_.data()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessible::Role role() const override { return isHeader() ? QAccessible::ColumnHeader : QAccessible::Cell; }
    void setText(QAccessible::Text, const QString &) override { } // the list is read-only

    QString text(QAccessible::Text t) const override
    {
        // Only the name is answered. The validity test has to come before index() and the model
        // are used.
        if (t != QAccessible::Name || !isValid())
            return {};
        if (isHeader())
            return view_->model()->headerData(column_, Qt::Horizontal, Qt::DisplayRole).toString();
        const QString shown = index().data(Qt::DisplayRole).toString();
        return column_ == RecordsModel::Masked ? spoken_masked_number(shown) : shown;
    }

    QRect rect() const override
    {
        // The result is in screen coordinates, as accessibility expects, while the header and the
        // view report places within their own viewports.
        if (!isValid())
            return {};
        if (isHeader()) {
            const QHeaderView *header = view_->header();
            // A section at 100 that is 80 wide in a header 24 high gives (100, 0, 80, 24), then
            // moved by the screen position of the header's viewport, not of the list's.
            const QRect section(header->sectionViewportPosition(column_), 0, header->sectionSize(column_),
                                header->height());
            return section.translated(header->viewport()->mapToGlobal(QPoint(0, 0)));
        }
        // visualRect() also gives a place to rows scrolled out of sight; it then lies outside the
        // viewport, which is how state() finds them.
        return view_->visualRect(index()).translated(view_->viewport()->mapToGlobal(QPoint(0, 0)));
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        // An invalid cell has to return here: the rest reads the view and the model.
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        const QRect shown(view_->viewport()->mapToGlobal(QPoint(0, 0)), view_->viewport()->size());
        // The header cells are left out of this test because they lie outside the list's viewport
        // even when they are on screen.
        if (!isHeader() && !shown.intersects(rect()))
            state.offscreen = true;
        if (isHeader())
            return state;
        state.selectable = true;
        state.focusable = true;
        state.selected = isSelected();
        // At most one cell is focused: the current one, and only while the list itself has the
        // keyboard focus.
        state.focused = view_->hasFocus() && view_->currentIndex() == index();
        return state;
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast matters: the table cell interface is a second base class, so its address
        // differs from that of the object, and a plain `this` passed as void pointer would be
        // misread by the caller.
        return type == QAccessible::TableCellInterface ? static_cast<QAccessibleTableCellInterface *>(this) : nullptr;
    }

    bool isSelected() const override
    {
        return !isHeader() && isValid() && view_->selectionModel() && view_->selectionModel()->isSelected(index());
    }
    QList<QAccessibleInterface *> columnHeaderCells() const override
    {
        auto *list = tableInterface();
        if (!list)
            return {};
        // Goes through child(), so the tool gets the one registered header cell of this column and
        // not a second object for it.
        return {list->child(list->childIndex(-1, column_))};
    }
    QList<QAccessibleInterface *> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return column_; }
    int rowIndex() const override { return row_; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface *table() const override { return parent(); }

private:
    bool isHeader() const { return row_ < 0; }
    // Needs a live view with a model; callers test isValid() first.
    QModelIndex index() const { return view_->model()->index(row_, column_); }
    // The downcast rests on the factory below, which makes this type for a RecordsView. A null
    // parent stays null.
    RecordsViewAccessible *tableInterface() const { return static_cast<RecordsViewAccessible *>(parent()); }

    // Becomes null when the view is destroyed, so a cell that is asked afterwards reports itself
    // invalid.
    QPointer<RecordsView> view_;
    int row_;
    int column_;
};

// Qt tries the class names of an object from the most derived upwards. Null for any other name
// lets it go on to other factories, and the object returned belongs to Qt's registry.
QAccessibleInterface *make_records_accessible(const QString &className, QObject *object)
{
    if (className != QLatin1String(RecordsView::staticMetaObject.className()))
        return nullptr;
    auto *view = qobject_cast<RecordsView *>(object);
    return view ? new RecordsViewAccessible(view) : nullptr;
}

} // namespace

RecordsViewAccessible::RecordsViewAccessible(RecordsView *view)
    : QAccessibleWidget(view, QAccessible::Table)
{
}

// The cells are registered on their own, so Qt would keep them after the table has gone if they
// were not dropped here.
RecordsViewAccessible::~RecordsViewAccessible() { dropCells(); }

void RecordsViewAccessible::install()
{
    // A static local is initialised once, however many views call this. The comma expression
    // supplies a value, as installFactory() returns none.
    static const bool installed = (QAccessible::installFactory(make_records_accessible), true);
    Q_UNUSED(installed);
}

RecordsView *RecordsViewAccessible::view() const { return static_cast<RecordsView *>(widget()); }

void *RecordsViewAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // Qt learns that this is a table through this cast; other interfaces are left to the base
    // class.
    if (type == QAccessible::TableInterface)
        return static_cast<QAccessibleTableInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

int RecordsViewAccessible::columnCount() const { return view()->model() ? view()->model()->columnCount() : 0; }

int RecordsViewAccessible::rowCount() const { return view()->model() ? view()->model()->rowCount() : 0; }

// One extra row for the header: 10 records in 3 columns make 33 children, and an empty list still
// has its 3 header cells.
int RecordsViewAccessible::childCount() const { return (rowCount() + 1) * columnCount(); }

// With 3 columns, row 4 and column 1 give 5 * 3 + 1 = 16, and child() turns 16 back into row 16 /
// 3 - 1 = 4 and column 16 % 3 = 1. Nothing is range-checked here.
int RecordsViewAccessible::childIndex(int row, int column) const { return (row + 1) * columnCount() + column; }

QAccessibleInterface *RecordsViewAccessible::child(int index) const
{
    const int columns = columnCount();
    if (index < 0 || columns == 0 || index >= childCount())
        return nullptr;
    // Repeated requests for a child get the same object, so a tool can compare cells and the
    // registry holds one for each number.
    if (const auto known = cells_.constFind(index); known != cells_.constEnd())
        return QAccessible::accessibleInterface(*known);
    auto *cell = new CellAccessible(view(), index / columns - 1, index % columns);
    // Registering passes ownership to Qt; the id is kept so that dropCells() can have the cell
    // deleted later.
    cells_.insert(index, QAccessible::registerAccessibleInterface(cell));
    return cell;
}

int RecordsViewAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    // A cell of another view has a different parent and is refused, as its row and column would
    // name a wrong child here.
    if (!child || child->parent() != this)
        return -1;
    const QAccessibleTableCellInterface *cell = const_cast<QAccessibleInterface *>(child)->tableCellInterface();
    return cell ? childIndex(cell->rowIndex(), cell->columnIndex()) : -1;
}

QAccessibleInterface *RecordsViewAccessible::childAt(int x, int y) const
{
    // The tool passes screen coordinates, while indexAt() expects a point in the viewport.
    const QPoint inViewport = view()->viewport()->mapFromGlobal(QPoint(x, y));
    const QModelIndex index = view()->indexAt(inViewport);
    return index.isValid() ? cellAt(index.row(), index.column()) : nullptr;
}

QAccessibleInterface *RecordsViewAccessible::focusChild() const
{
    const QModelIndex current = view()->currentIndex();
    // Without the keyboard focus there is no focused child, even though the view still has a
    // current cell.
    if (!view()->hasFocus() || !current.isValid())
        return nullptr;
    return cellAt(current.row(), current.column());
}

QAccessibleInterface *RecordsViewAccessible::cellAt(int row, int column) const
{
    // Columns must be checked here, since a child number alone would hide the mistake: row 0 and
    // column 3 of 3 give number 6, which is row 1, column 0. Row -1 is refused too, so header
    // cells are reached by child number or from a cell's columnHeaderCells().
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return nullptr;
    return child(childIndex(row, column));
}

QString RecordsViewAccessible::columnDescription(int column) const
{
    return view()->model() ? view()->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString()
                           : QString();
}

QString RecordsViewAccessible::rowDescription(int) const { return {}; }

// Rows are selected whole, so the selection is a few ranges of rows, however many rows they
// hold: every answer comes from the ranges, sorted and merged where they overlap, never from
// a list of the selected rows.
std::vector<std::pair<int, int>> RecordsViewAccessible::selectedRowSpans() const
{
    std::vector<std::pair<int, int>> spans; // first and last row
    // A range counts only if it covers every column; one that is narrower is not a selected row.
    if (const QItemSelectionModel *selection = view()->selectionModel())
        for (const QItemSelectionRange &range : selection->selection())
            if (range.left() == 0 && range.right() == columnCount() - 1)
                spans.emplace_back(range.top(), range.bottom());
    // Pairs sort by first row and then by last, the order in which one pass can merge them.
    std::sort(spans.begin(), spans.end());
    std::vector<std::pair<int, int>> merged;
    for (const auto &span : spans) {
        // The + 1 joins ranges that merely touch: (2,4), (5,7), (6,9), (12,12) become (2,9),
        // (12,12). Taking the larger end keeps a range that contains the next one, so (2,9)
        // followed by (3,4) stays (2,9).
        if (!merged.empty() && span.first <= merged.back().second + 1)
            merged.back().second = std::max(merged.back().second, span.second);
        else
            merged.push_back(span);
    }
    return merged;
}

int RecordsViewAccessible::selectedRowCount() const
{
    int rows = 0;
    // Both ends belong to a range: (2,9) and (12,12) make 8 + 1 = 9 rows.
    for (const auto &[first, last] : selectedRowSpans())
        rows += last - first + 1;
    return rows;
}

QList<int> RecordsViewAccessible::selectedRows() const
{
    QList<int> rows;
    for (const auto &[first, last] : selectedRowSpans())
        for (int row = first; row <= last; ++row)
            rows << row;
    return rows;
}

int RecordsViewAccessible::selectedCellCount() const { return selectedRowCount() * columnCount(); }

// Makes and registers an object for each selected cell not asked for before, so the cost grows
// with the selection; selectedCellCount() gives the number without making any.
QList<QAccessibleInterface *> RecordsViewAccessible::selectedCells() const
{
    QList<QAccessibleInterface *> cells;
    for (int row : selectedRows())
        for (int column = 0; column < columnCount(); ++column)
            cells << cellAt(row, column);
    return cells;
}

// A column is never selected on its own: selecting is by whole rows.
int RecordsViewAccessible::selectedColumnCount() const { return 0; }
QList<int> RecordsViewAccessible::selectedColumns() const { return {}; }
bool RecordsViewAccessible::isColumnSelected(int) const { return false; }
bool RecordsViewAccessible::selectColumn(int) { return false; }
bool RecordsViewAccessible::unselectColumn(int) { return false; }

bool RecordsViewAccessible::isRowSelected(int row) const
{
    const QItemSelectionModel *selection = view()->selectionModel();
    return selection && row >= 0 && row < rowCount() && selection->isRowSelected(row, view()->rootIndex());
}

bool RecordsViewAccessible::selectRow(int row)
{
    QItemSelectionModel *selection = view()->selectionModel();
    if (!selection || row < 0 || row >= rowCount())
        return false;
    // Select adds to what is already selected, and Rows widens the one index to its full row,
    // which selectedRowSpans() needs in order to count it. The current cell does not move.
    selection->select(view()->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    return true;
}

bool RecordsViewAccessible::unselectRow(int row)
{
    QItemSelectionModel *selection = view()->selectionModel();
    if (!selection || row < 0 || row >= rowCount())
        return false;
    // True means the row exists and was handled, also when it was not selected before.
    selection->select(view()->model()->index(row, 0), QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    return true;
}

// The kind of change does not matter: a child number is a position, and any change may put another
// record there.
void RecordsViewAccessible::modelChange(QAccessibleTableModelChangeEvent *) { dropCells(); }

void RecordsViewAccessible::dropCells()
{
    // Deleting ends each cell's life, so pointers got from child() must not be used after this.
    // The ids have to be cleared as well, or child() would look up cells that no longer exist.
    for (const QAccessible::Id id : std::as_const(cells_))
        QAccessible::deleteAccessibleInterface(id);
    cells_.clear();
}

} // namespace quillock
