// The records list's own view: it keeps nothing per row, so it must find every row from the
// scroll position alone. A list of a million rows scrolls to any row, shows the right one at
// every height, and selects whole rows by mouse and keyboard as a list does.

#include "list_rows.h"
#include "window/records_model.h"
#include "window/records_view.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <string>

using namespace quillock;
using namespace quillock::testing;

namespace {

constexpr int kRows = 1'000'000;

// A view of `rows` rows whose usernames are their numbers, shown at the list's size.
struct ShownList {
    explicit ShownList(int rows)
    {
        Rows cells;
        for (int row = 0; row < rows; ++row)
            cells.add({std::to_string(row)}, {"r"}, {"1"});
        model.setRows(std::move(cells));
        view.setModel(&model);
        view.setSelectionMode(QAbstractItemView::ExtendedSelection);
        view.setSelectionBehavior(QAbstractItemView::SelectRows);
        view.resize(540, 250);
        view.show();
    }

    // The row shown at the viewport's height `y`, by what it shows.
    int rowShownAt(int y) const
    {
        const QModelIndex index = view.indexAt(QPoint(5, y));
        return index.isValid() ? index.data().toString().toInt() : -1;
    }
    QList<int> selectedRows() const
    {
        QList<int> rows;
        for (const QModelIndex &index : view.selectionModel()->selectedRows())
            rows << index.row();
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    void click(int row, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseClick(view.viewport(), Qt::LeftButton, modifiers, view.visualRect(model.index(row, 0)).center());
    }

    RecordsModel model;
    RecordsView view;
};

} // namespace

class TestRecordsView : public QObject {
    Q_OBJECT

private slots:
    void scrollsToEveryRow();
    void selectsWholeRows();
    void keysMoveTheCurrentRow();
    void headerSitsAboveTheRows();
};

void TestRecordsView::scrollsToEveryRow()
{
    ShownList list(kRows);
    QVERIFY(QTest::qWaitForWindowExposed(&list.view));
    const int height = list.view.rowHeight();
    QVERIFY(height > 0);
    const int shown = list.view.viewport()->height() / height;
    QVERIFY(shown > 2);

    QCOMPARE(list.rowShownAt(1), 0);
    QCOMPARE(list.rowShownAt(height + 1), 1);

    list.view.scrollToBottom();
    QCOMPARE(list.view.verticalScrollBar()->value(), list.view.verticalScrollBar()->maximum());
    QCOMPARE(list.rowShownAt(1), kRows - shown);
    // The last row is shown whole, and nothing after it.
    const QRect last = list.view.visualRect(list.model.index(kRows - 1, 0));
    QVERIFY(list.view.viewport()->rect().contains(last));
    QCOMPARE(list.rowShownAt(last.bottom() + 2), -1);

    list.view.scrollTo(list.model.index(500'000, 0), QAbstractItemView::PositionAtTop);
    QCOMPARE(list.rowShownAt(1), 500'000);
    list.view.scrollTo(list.model.index(10, 0)); // above: it comes to the top
    QCOMPARE(list.rowShownAt(1), 10);
    list.view.scrollTo(list.model.index(10 + shown + 5, 0)); // below: it comes to the bottom
    QCOMPARE(list.rowShownAt(1), 10 + 6);
    QCOMPARE(list.rowShownAt((shown - 1) * height + 1), 10 + shown + 5);
}

void TestRecordsView::selectsWholeRows()
{
    ShownList list(kRows);
    QVERIFY(QTest::qWaitForWindowExposed(&list.view));
    list.view.scrollTo(list.model.index(kRows - 10, 0), QAbstractItemView::PositionAtTop);

    list.click(kRows - 9);
    QCOMPARE(list.selectedRows(), QList<int>({kRows - 9}));
    list.click(kRows - 6, Qt::ShiftModifier);
    QCOMPARE(list.selectedRows(), QList<int>({kRows - 9, kRows - 8, kRows - 7, kRows - 6}));
    list.click(kRows - 8, Qt::ControlModifier);
    QCOMPARE(list.selectedRows(), QList<int>({kRows - 9, kRows - 7, kRows - 6}));
    // Every column of a selected row is selected.
    for (int column = 0; column < RecordsModel::ColumnCount; ++column)
        QVERIFY(list.view.selectionModel()->isSelected(list.model.index(kRows - 7, column)));
    // A drag from one row to another selects the rows between.
    const QPoint from = list.view.visualRect(list.model.index(kRows - 10, 1)).center();
    const QPoint to = list.view.visualRect(list.model.index(kRows - 8, 1)).center();
    QTest::mousePress(list.view.viewport(), Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), list.view.viewport()->mapToGlobal(QPointF(to)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list.view.viewport(), &move);
    QTest::mouseRelease(list.view.viewport(), Qt::LeftButton, {}, to);
    QCOMPARE(list.selectedRows(), QList<int>({kRows - 10, kRows - 9, kRows - 8}));
}

void TestRecordsView::keysMoveTheCurrentRow()
{
    ShownList list(kRows);
    QVERIFY(QTest::qWaitForWindowExposed(&list.view));
    list.view.setFocus();
    list.click(0);
    QTest::keyClick(&list.view, Qt::Key_Down);
    QCOMPARE(list.view.currentIndex().row(), 1);
    QCOMPARE(list.selectedRows(), QList<int>({1}));
    QTest::keyClick(&list.view, Qt::Key_Down, Qt::ShiftModifier);
    QCOMPARE(list.selectedRows(), QList<int>({1, 2}));
    QTest::keyClick(&list.view, Qt::Key_End);
    QCOMPARE(list.view.currentIndex().row(), kRows - 1);
    QCOMPARE(list.rowShownAt(1), kRows - list.view.viewport()->height() / list.view.rowHeight());
    QTest::keyClick(&list.view, Qt::Key_Home);
    QCOMPARE(list.view.currentIndex().row(), 0);
    QCOMPARE(list.rowShownAt(1), 0);
    const int page = list.view.viewport()->height() / list.view.rowHeight();
    QTest::keyClick(&list.view, Qt::Key_PageDown);
    QCOMPARE(list.view.currentIndex().row(), page);
    QTest::keyClick(&list.view, Qt::Key_Up);
    QCOMPARE(list.view.currentIndex().row(), page - 1);
}

void TestRecordsView::headerSitsAboveTheRows()
{
    ShownList list(3);
    QVERIFY(QTest::qWaitForWindowExposed(&list.view));
    QHeaderView *header = list.view.header();
    QVERIFY(header->isVisible());
    QCOMPARE(header->count(), 3);
    QVERIFY(header->geometry().bottom() < list.view.viewport()->geometry().top());
    QCOMPARE(header->width(), list.view.viewport()->width());
    header->resizeSection(0, 123);
    QCOMPARE(list.view.columnWidth(0), 123);
    QCOMPARE(list.view.visualRect(list.model.index(2, 1)).left(), 123);
    // Below the last row there is no row.
    QVERIFY(!list.view.indexAt(QPoint(5, 3 * list.view.rowHeight() + 2)).isValid());
}

QTEST_MAIN(TestRecordsView)
#include "tst_records_view.moc"
