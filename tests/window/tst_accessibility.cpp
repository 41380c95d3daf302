// The window as a keyboard user and a screen reader meet it: where Tab goes, what each
// control is called, what the records list tells about its rows, and that a focused control
// shows it has the focus. The screen reader's view is read through Qt's own accessibility
// interfaces, which the desktop's accessibility bridge passes on.

#include "list_rows.h"
#include "window_test_support.h"

#include "window/records_view.h"

#include <QAccessible>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTest>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <string>
#include <vector>

using namespace quillock;
using namespace quillock::testing;

namespace {

// The focusable controls in the order Tab walks them.
const Control kTabOrder[] = {
    Control::SearchBox,          Control::SearchButton,      Control::ModifyButton,
    Control::ClearSearchButton,  Control::ClearInsertButton, Control::ShowPasswordButton,
    Control::CopyUsernameButton, Control::CopyRemarkButton,  Control::UsernameBox,
    Control::PasswordBox,        Control::RemarkBox,         Control::InsertButton,
    Control::RecordsList,        Control::AllDataButton,     Control::CopyPasswordButton,
    Control::DeleteButton,       Control::AboutButton,       Control::Console,
};
constexpr int kFocusable = int(std::size(kTabOrder));

const char *controlName(Control which)
{
    switch (which) {
    case Control::SearchBox:
        return "search box";
    case Control::SearchButton:
        return "search";
    case Control::ModifyButton:
        return "modify";
    case Control::ClearSearchButton:
        return "clear search";
    case Control::ClearInsertButton:
        return "clear insert";
    case Control::ShowPasswordButton:
        return "show password";
    case Control::CopyUsernameButton:
        return "copy username";
    case Control::CopyRemarkButton:
        return "copy remark";
    case Control::UsernameBox:
        return "username box";
    case Control::PasswordBox:
        return "password box";
    case Control::RemarkBox:
        return "remark box";
    case Control::InsertButton:
        return "insert";
    case Control::RecordsList:
        return "records list";
    case Control::AllDataButton:
        return "all data";
    case Control::CopyPasswordButton:
        return "copy password";
    case Control::DeleteButton:
        return "delete";
    case Control::AboutButton:
        return "about";
    case Control::Console:
        return "console";
    default:
        return "other";
    }
}

// Every event Qt's accessibility sends, as the platform's bridge would receive it.
std::vector<std::pair<QAccessible::Event, int>> gEvents; // type and child
void recordEvent(QAccessibleEvent *event) { gEvents.emplace_back(event->type(), event->child()); }

// A harness whose window is shown and active, so that keys reach the focused control.
struct ActiveWindow {
    ActiveWindow()
    {
        h.window().activateWindow();
        if (!QTest::qWaitForWindowActive(&h.window()))
            qFatal("the window never became active");
    }
    QWidget *focused() const { return QApplication::focusWidget(); }
    AppHarness h;
};

// Fills the records list with `count` rows whose usernames are their numbers.
void fillNumberedRows(RecordsModel &records, int count)
{
    Rows rows;
    for (int row = 0; row < count; ++row)
        rows.add(std::to_string(row), "remark " + std::to_string(row), "12345");
    records.setRows(std::move(rows));
}

QAccessibleInterface *accessible(QObject *object) { return QAccessible::queryAccessibleInterface(object); }

} // namespace

class TestAccessibility : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void opensWithTheFocusInTheSearchBox();
    void tabWalksTheWindowAsItReads_data();
    void tabWalksTheWindowAsItReads();
    void tabGoesRoundWithoutATrap();
    void everyControlHasItsName_data();
    void everyControlHasItsName();
    void noPasswordIsSpoken();
    void listIsATableOfWhatItShows();
    void farDownALargeList();
    void currentRowIsAnnounced();
    void cellsAreDroppedWhenTheListIsRefilled();
    void enterPressesAFocusedButton_data();
    void enterPressesAFocusedButton();
    void heldEnterPressesOnce_data();
    void heldEnterPressesOnce();
    void focusIsVisible_data();
    void focusIsVisible();
};

void TestAccessibility::initTestCase()
{
    QAccessible::installUpdateHandler(recordEvent);
    QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(true);
    QVERIFY(QAccessible::isActive());
}

void TestAccessibility::init() { gEvents.clear(); }

void TestAccessibility::opensWithTheFocusInTheSearchBox()
{
    ActiveWindow w;
    QCOMPARE(w.focused(), control(w.h, Control::SearchBox));
}

void TestAccessibility::tabWalksTheWindowAsItReads_data()
{
    QTest::addColumn<Control>("from");
    QTest::addColumn<Control>("next");
    for (int i = 0; i < kFocusable; ++i) {
        const Control from = kTabOrder[i], next = kTabOrder[(i + 1) % kFocusable];
        QTest::addRow("%s -> %s", controlName(from), controlName(next)) << from << next;
    }
}

// Tab goes from each control to the next, and Shift+Tab comes back: the last row of the
// table is the console pane, whose Tab goes round to the search box.
void TestAccessibility::tabWalksTheWindowAsItReads()
{
    QFETCH(Control, from);
    QFETCH(Control, next);
    ActiveWindow w;
    fillNumberedRows(w.h.app().records(), 3); // a list with rows, as it is in use
    w.h.app().text->setPlainText(QStringLiteral("some console text"));
    QWidget *start = control(w.h, from);
    start->setFocus(Qt::TabFocusReason);
    QCOMPARE(w.focused(), start);

    QTest::keyClick(start, Qt::Key_Tab);
    QCOMPARE(w.focused(), control(w.h, next));
    QTest::keyClick(w.focused(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(w.focused(), start);
}

// From the search box, as many Tabs as there are controls visit each once and come back;
// so do as many Shift+Tabs, the other way round.
void TestAccessibility::tabGoesRoundWithoutATrap()
{
    ActiveWindow w;
    fillNumberedRows(w.h.app().records(), 3);
    QCOMPARE(w.focused(), control(w.h, Control::SearchBox));
    for (const auto &[key, modifiers, step] :
         {std::tuple{Qt::Key_Tab, Qt::NoModifier, 1}, std::tuple{Qt::Key_Backtab, Qt::ShiftModifier, -1}}) {
        for (int i = 1; i <= kFocusable; ++i) {
            QTest::keyClick(w.focused(), key, modifiers);
            const Control expected = kTabOrder[((step * i) % kFocusable + kFocusable) % kFocusable];
            QVERIFY2(w.focused() == control(w.h, expected), controlName(expected));
        }
    }
}

void TestAccessibility::everyControlHasItsName_data()
{
    QTest::addColumn<Control>("which");
    QTest::addColumn<QAccessible::Role>("role");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("described"); // the buttons tell what they do
    QTest::newRow("search box") << Control::SearchBox << QAccessible::EditableText << u8("数据框") << false;
    QTest::newRow("username box") << Control::UsernameBox << QAccessible::EditableText << u8("用户名") << false;
    QTest::newRow("password box") << Control::PasswordBox << QAccessible::EditableText << u8("密码") << false;
    QTest::newRow("remark box") << Control::RemarkBox << QAccessible::EditableText << u8("注释") << false;
    QTest::newRow("console") << Control::Console << QAccessible::EditableText << u8("终端") << false;
    QTest::newRow("records list") << Control::RecordsList << QAccessible::Table << u8("记录列表") << false;
    const struct {
        Control which;
        const char *caption;
    } buttons[] = {
        {Control::SearchButton, "搜索"},
        {Control::ModifyButton, "修改"},
        {Control::ClearSearchButton, "删除搜索框"},
        {Control::ClearInsertButton, "删除插入框"},
        {Control::ShowPasswordButton, "显示密码"},
        {Control::CopyUsernameButton, "复制用户名"},
        {Control::CopyRemarkButton, "复制用户信息"},
        {Control::InsertButton, "插入数据"},
        {Control::AllDataButton, "所有数据"},
        {Control::CopyPasswordButton, "复制密码"},
        {Control::DeleteButton, "删除数据"},
        {Control::AboutButton, "关于软件"},
    };
    for (const auto &button : buttons)
        QTest::newRow(controlName(button.which)) << button.which << QAccessible::Button << u8(button.caption) << true;
}

void TestAccessibility::everyControlHasItsName()
{
    QFETCH(Control, which);
    QFETCH(QAccessible::Role, role);
    QFETCH(QString, name);
    QFETCH(bool, described);
    AppHarness h;
    QAccessibleInterface *iface = accessible(control(h, which));
    QVERIFY(iface);
    QCOMPARE(iface->role(), role);
    QCOMPARE(iface->text(QAccessible::Name), name);
    const QString description = iface->text(QAccessible::Description);
    if (described) {
        // A short sentence in Chinese, not the caption again.
        QVERIFY2(description.size() >= 4 && description != name, qPrintable(description));
        QVERIFY(std::any_of(description.begin(), description.end(),
                            [](QChar c) { return c.unicode() >= 0x4e00 && c.unicode() <= 0x9fff; }));
    }
}

// The password box stays a password box: a screen reader hears that it is one, and neither
// its value nor any name or description in the window holds what was typed.
void TestAccessibility::noPasswordIsSpoken()
{
    AppHarness h;
    const QString secret = QStringLiteral("Geheim-42");
    h.fillInsertBoxes(QStringLiteral("alice"), secret, QStringLiteral("mail"));
    QAccessibleInterface *box = accessible(h.app().password);
    QVERIFY(box->state().passwordEdit);
    QVERIFY(!box->text(QAccessible::Value).contains(secret));
    QVERIFY(!box->text(QAccessible::Value).contains(QStringLiteral("Geheim")));
    for (QWidget *widget : h.window().findChildren<QWidget *>()) {
        QAccessibleInterface *iface = accessible(widget);
        if (!iface)
            continue;
        for (QAccessible::Text t : {QAccessible::Name, QAccessible::Description, QAccessible::Help})
            QVERIFY2(!iface->text(t).contains(QStringLiteral("Geheim")), qPrintable(iface->text(t)));
    }
}

// The list is a table with the list's three headings over its columns, and a cell for each
// record's username, remark and masked password, with the text the view shows: a cell too
// long for the view is cut as the view cuts it.
void TestAccessibility::listIsATableOfWhatItShows()
{
    AppHarness h;
    Rows rows;
    rows.add("alice", "邮箱", "123");
    rows.add("bob", std::string(5000, 'x'), "456");
    h.app().records().setRows(std::move(rows));

    QAccessibleInterface *list = accessible(h.app().tree);
    QVERIFY(list);
    QAccessibleTableInterface *table = list->tableInterface();
    QVERIFY(table);
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(table->columnCount(), 3);
    const QString headings[] = {u8("用户名"), u8("注释"), u8("密码")};
    for (int column = 0; column < 3; ++column) {
        QCOMPARE(table->columnDescription(column), headings[column]);
        QAccessibleInterface *header = list->child(column);
        QCOMPARE(header->role(), QAccessible::ColumnHeader);
        QCOMPARE(header->text(QAccessible::Name), headings[column]);
    }
    QCOMPARE(list->childCount(), 9);

    const QString shown[2][3]
        = {{u8("alice"), u8("邮箱"), u8("123")}, {u8("bob"), QString(4096, QLatin1Char('x')) + u8("…"), u8("456")}};
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 3; ++column) {
            QAccessibleInterface *cell = table->cellAt(row, column);
            QVERIFY(cell);
            QCOMPARE(cell->role(), QAccessible::Cell);
            QCOMPARE(cell->text(QAccessible::Name), shown[row][column]);
            QCOMPARE(cell->parent(), list);
            QCOMPARE(list->indexOfChild(cell), 3 * (row + 1) + column);
            QCOMPARE(list->child(3 * (row + 1) + column), cell);
            QAccessibleTableCellInterface *place = cell->tableCellInterface();
            QCOMPARE(place->rowIndex(), row);
            QCOMPARE(place->columnIndex(), column);
            QCOMPARE(place->columnHeaderCells().value(0)->text(QAccessible::Name), headings[column]);
        }
    QVERIFY(!table->cellAt(2, 0));
    QVERIFY(!table->cellAt(0, 3));

    // A cell's place on the screen is where the view draws it, and the point finds it back.
    QAccessibleInterface *bobsRemark = table->cellAt(1, 1);
    const QRect place = bobsRemark->rect();
    QCOMPARE(place.size(), h.app().tree->visualRect(h.app().records().index(1, 1)).size());
    QCOMPARE(list->childAt(place.center().x(), place.center().y()), bobsRemark);
}

// Far down a list of a million rows, a cell is read as quickly and as right as the first,
// and the selection is told from its ranges.
void TestAccessibility::farDownALargeList()
{
    constexpr int kRows = 1'000'000;
    AppHarness h;
    fillNumberedRows(h.app().records(), kRows);
    RecordsView *view = h.app().tree;
    view->scrollTo(h.app().records().index(kRows - 10, 0), QAbstractItemView::PositionAtTop);
    QAccessibleTableInterface *table = accessible(view)->tableInterface();
    QCOMPARE(table->rowCount(), kRows);
    QCOMPARE(table->cellAt(kRows - 1, 0)->text(QAccessible::Name), QStringLiteral("999999"));
    QCOMPARE(table->cellAt(kRows - 5, 1)->text(QAccessible::Name), QStringLiteral("remark 999995"));
    QVERIFY(!table->cellAt(kRows - 5, 0)->state().offscreen);
    QVERIFY(table->cellAt(0, 0)->state().offscreen);

    view->selectAll();
    QCOMPARE(table->selectedRowCount(), kRows);
    QVERIFY(table->isRowSelected(kRows - 1));
    view->clearSelection();
    QVERIFY(table->selectRow(500'000));
    QCOMPARE(table->selectedRows(), QList<int>{500'000});
    QVERIFY(table->cellAt(500'000, 2)->tableCellInterface()->isSelected());
    QVERIFY(table->unselectRow(500'000));
    QCOMPARE(table->selectedRowCount(), 0);

    // Rows selected twice over, in ranges that overlap, count once.
    view->selectionModel()->select(QItemSelection(h.app().records().index(10, 0), h.app().records().index(14, 2)),
                                   QItemSelectionModel::Select);
    QVERIFY(table->selectRow(12));
    QVERIFY(table->selectRow(15));
    QCOMPARE(table->selectedRowCount(), 6);
    QCOMPARE(table->selectedRows(), (QList<int>{10, 11, 12, 13, 14, 15}));
    QCOMPARE(table->selectedCellCount(), 18);
}

// Moving the current row with the keys tells a screen reader which cell has the focus, and
// that cell reads as the row the view shows as current and selected.
void TestAccessibility::currentRowIsAnnounced()
{
    ActiveWindow w;
    fillNumberedRows(w.h.app().records(), 1'000'000);
    RecordsView *view = w.h.app().tree;
    view->setFocus(Qt::TabFocusReason);
    QAccessibleInterface *list = accessible(view);

    for (const auto &[key, row] :
         {std::pair{Qt::Key_Down, 1}, std::pair{Qt::Key_Down, 2}, std::pair{Qt::Key_End, 999'999},
          std::pair{Qt::Key_Up, 999'998}, std::pair{Qt::Key_Home, 0}}) {
        gEvents.clear();
        QTest::keyClick(view, key);
        QCOMPARE(view->currentIndex().row(), row);
        QAccessibleInterface *focused = list->focusChild();
        QVERIFY(focused);
        QCOMPARE(focused->tableCellInterface()->rowIndex(), row);
        QCOMPARE(focused->text(QAccessible::Name), QString::number(row));
        QVERIFY(focused->state().focused);
        QVERIFY(focused->state().selected);
        QVERIFY(list->tableInterface()->isRowSelected(row));
        const int child = list->indexOfChild(focused);
        QVERIFY(std::count(gEvents.begin(), gEvents.end(), std::pair{QAccessible::Focus, child}) == 1);
    }

    // Without the focus, no cell is focused and nothing is announced.
    control(w.h, Control::SearchBox)->setFocus(Qt::TabFocusReason);
    QVERIFY(!list->focusChild());
}

// Cells are made only when asked for, the same one each time, and are gone once the list
// is refilled: nothing of them is kept for rows that are no longer there.
void TestAccessibility::cellsAreDroppedWhenTheListIsRefilled()
{
    AppHarness h;
    fillNumberedRows(h.app().records(), 10);
    QAccessibleTableInterface *table = accessible(h.app().tree)->tableInterface();
    QAccessibleInterface *cell = table->cellAt(7, 0);
    QCOMPARE(table->cellAt(7, 0), cell);
    const QAccessible::Id id = QAccessible::uniqueId(cell);
    QCOMPARE(QAccessible::accessibleInterface(id), cell);

    fillNumberedRows(h.app().records(), 5);
    QVERIFY(!QAccessible::accessibleInterface(id));
    QVERIFY(!table->cellAt(7, 0));
    QCOMPARE(table->cellAt(4, 0)->text(QAccessible::Name), QStringLiteral("4"));
}

void TestAccessibility::enterPressesAFocusedButton_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::newRow("Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers();
    QTest::newRow("Enter on the keypad") << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier);
    QTest::newRow("Space") << int(Qt::Key_Space) << Qt::KeyboardModifiers();
}

// Enter presses a focused button as Space does: here the one that empties the search box.
void TestAccessibility::enterPressesAFocusedButton()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    ActiveWindow w;
    w.h.setSearchText(QStringLiteral("alice"));
    QWidget *button = control(w.h, Control::ClearSearchButton);
    button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(button, Qt::Key(key), modifiers);
    QCOMPARE(w.h.app().e->text(), QString());
    QCOMPARE(w.h.consoleSinceMark(), u8("已经清空输入框"));
}

void TestAccessibility::heldEnterPressesOnce_data() { enterPressesAFocusedButton_data(); }

// A key held down sends one press and then a stream of repeated ones: the focused button is
// pressed once, as a click is, however long the key is held.
void TestAccessibility::heldEnterPressesOnce()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    ActiveWindow w;
    QWidget *button = control(w.h, Control::ClearSearchButton);
    button->setFocus(Qt::TabFocusReason);
    const auto send = [&](QEvent::Type type, bool autoRepeat) {
        QKeyEvent event(type, key, modifiers, key == Qt::Key_Space ? QStringLiteral(" ") : QStringLiteral("\r"),
                        autoRepeat);
        QApplication::sendEvent(button, &event);
    };
    send(QEvent::KeyPress, false);
    for (int repeat = 0; repeat < 5; ++repeat) {
        // X11 sends a release before each repeated press; both are marked as repeats.
        send(QEvent::KeyRelease, true);
        send(QEvent::KeyPress, true);
    }
    send(QEvent::KeyRelease, false);
    QCOMPARE(w.h.consoleSinceMark(), u8("已经清空输入框"));
}

void TestAccessibility::focusIsVisible_data()
{
    QTest::addColumn<Control>("which");
    QTest::addColumn<int>("rows"); // in the records list
    for (Control which : kTabOrder)
        QTest::newRow(controlName(which)) << which << 3;
    QTest::newRow("records list, empty") << Control::RecordsList << 0;
}

// A focused control looks different from the same control without the focus.
void TestAccessibility::focusIsVisible()
{
    QFETCH(Control, which);
    QFETCH(int, rows);
    ActiveWindow w;
    fillNumberedRows(w.h.app().records(), rows);
    if (rows > 0) {
        w.h.app().tree->setCurrentIndex(w.h.app().records().index(1, 0));
        w.h.app().tree->clearSelection();
    }
    QWidget *shown = control(w.h, which);
    // The text boxes' caret blinks: keep it still, so only the focus itself is compared.
    QApplication::setCursorFlashTime(0);
    control(w.h, which == Control::AboutButton ? Control::SearchBox : Control::AboutButton)
        ->setFocus(Qt::TabFocusReason);
    const QImage without = picture(shown);
    shown->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), shown);
    const QImage with = picture(shown);
    QVERIFY2(with != without, "the control looks the same with and without the focus");
}

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
