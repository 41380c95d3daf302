// The window as a keyboard user and a screen reader meet it: where Tab goes, what each
// control is called, what the records list tells about its rows, and that a focused control
// shows it has the focus. The screen reader's view is read through Qt's own accessibility
// interfaces, which the desktop's accessibility bridge passes on.

#include "list_rows.h"
#include "window_test_support.h"

#include "store/json/json_writer.h"
#include "store/records/masking.h"
#include "store/records/record.h"
#include "window/records_view.h"

#include <QAccessible>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTest>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <cmath>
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

// Every event Qt's accessibility sends, as the platform's bridge would receive it. The
// handler is installed before any window is made, so it sits where the bridge sits: behind
// whatever the program puts in front of the bridge.
std::vector<std::pair<QAccessible::Event, int>> gEvents; // type and child

// While gListening: everything a listener could learn from each event, the text it carries
// and what its object answers at that moment; apart, all of that from the password box, and
// its text events.
bool gListening = false;
QStringList gHeard;
QStringList gHeardFromPasswordBox;
QObject *gPasswordBox = nullptr;
std::vector<std::pair<QAccessible::Event, QString>> gPasswordTextEvents;

// What an accessible object tells about itself; with `allText`, all that its text interface
// tells too.
QStringList answers(QAccessibleInterface *iface, bool allText = true)
{
    QStringList told;
    for (QAccessible::Text t : {QAccessible::Name, QAccessible::Description, QAccessible::Value, QAccessible::Help})
        told << iface->text(t);
    QAccessibleTextInterface *text = iface->textInterface();
    if (text && !allText)
        told << text->text(0, text->characterCount());
    else if (text) {
        const int count = text->characterCount();
        told << text->text(0, count) << text->text(0, -1);
        for (int offset : {0, count / 2, count - 1, count, -2})
            for (auto boundary : {QAccessible::CharBoundary, QAccessible::WordBoundary, QAccessible::LineBoundary}) {
                int start = 0, end = 0;
                told << text->textAtOffset(offset, boundary, &start, &end)
                     << text->textBeforeOffset(offset, boundary, &start, &end)
                     << text->textAfterOffset(offset, boundary, &start, &end);
            }
        int start = 0, end = 0;
        text->selection(0, &start, &end);
        told << text->text(start, end);
    }
    return told;
}

// What was announced: the name of each object of role notification as it became showing.
QStringList gAnnounced;

void recordEvent(QAccessibleEvent *event)
{
    gEvents.emplace_back(event->type(), event->child());
    if (event->type() == QAccessible::ObjectShow)
        if (QAccessibleInterface *iface = event->accessibleInterface();
            iface && iface->role() == QAccessible::Notification)
            gAnnounced << iface->text(QAccessible::Name);
    if (!gListening || event->type() == QAccessible::ObjectDestroyed)
        return;
    QString carried;
    switch (event->type()) {
    case QAccessible::TextInserted:
        carried = static_cast<QAccessibleTextInsertEvent *>(event)->textInserted();
        break;
    case QAccessible::TextRemoved:
        carried = static_cast<QAccessibleTextRemoveEvent *>(event)->textRemoved();
        break;
    case QAccessible::TextUpdated: {
        const auto *updated = static_cast<QAccessibleTextUpdateEvent *>(event);
        carried = updated->textRemoved() + QLatin1Char('|') + updated->textInserted();
        break;
    }
    default:
        break;
    }
    const bool fromPasswordBox = event->object() == gPasswordBox;
    if (fromPasswordBox && !carried.isEmpty())
        gPasswordTextEvents.emplace_back(event->type(), carried);
    QStringList told{carried};
    if (QAccessibleInterface *iface = event->accessibleInterface())
        told << answers(iface, fromPasswordBox);
    gHeard << told;
    if (fromPasswordBox)
        gHeardFromPasswordBox << told;
}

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
        rows.add({std::to_string(row)}, {"remark " + std::to_string(row)}, {"12345"});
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
    void windowAndPanelsAreNamed();
    void resultsAreAnnounced_data();
    void resultsAreAnnounced();
    void longResultsAreCut();
    void noPasswordIsSpoken();
    void typedPasswordReachesNoListener();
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
    void focusRingContrasts_data();
    void focusRingContrasts();
};

void TestAccessibility::initTestCase()
{
    QAccessible::installUpdateHandler(recordEvent);
    QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(true);
    QVERIFY(QAccessible::isActive());
}

void TestAccessibility::init()
{
    gEvents.clear();
    gAnnounced.clear();
}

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

// The window is "Quillock" to a screen reader, its title bar keeps the whole title, and the
// frames round the list and the console are named groupings inside it: nothing between the
// window and them looks like a window of its own.
void TestAccessibility::windowAndPanelsAreNamed()
{
    AppHarness h;
    QAccessibleInterface *window = accessible(&h.window());
    QCOMPARE(window->text(QAccessible::Name), u8("Quillock"));
    QVERIFY(h.window().windowTitle().startsWith(u8("Quillock") + QString(83, QLatin1Char(' ')) + u8("Velmori论坛：")));
    const struct {
        Control frame;
        Control inside;
        QString name;
    } panels[] = {{Control::ListFrame, Control::RecordsList, u8("记录列表")},
                  {Control::ConsoleFrame, Control::Console, u8("终端")}};
    for (const auto &panel : panels) {
        QAccessibleInterface *frame = accessible(control(h, panel.frame));
        QCOMPARE(frame->role(), QAccessible::Grouping);
        QCOMPARE(frame->text(QAccessible::Name), panel.name);
        QAccessibleInterface *inside = accessible(control(h, panel.inside));
        QCOMPARE(inside->parent(), frame);
        QCOMPARE(frame->parent(), window);
    }
}

void TestAccessibility::resultsAreAnnounced_data()
{
    QTest::addColumn<QByteArray>("store");
    QTest::addColumn<QString>("search"); // the search box's text
    QTest::addColumn<bool>("selectFirstRow");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("announced"); // empty: what the press wrote to the console
    QTest::addColumn<bool>("failsOnStderr");
    const QByteArray one = R"([{"keys": 1, "username": "alice", "password": 2, "inf": "mail"}])";
    // A record whose password is the one typed into the password box in every case.
    const MaskedPassword masked = encrypt("Kq7#xZ!9");
    const QByteArray secretRecord = QByteArray("[")
        + QByteArray::fromStdString(store_json_text(make_record(masked.pad, "alice", masked.masked, "mail"))) + "]";
    QTest::newRow("add") << QByteArray("[]") << QString() << false << u8("插入数据")
                         << u8("密码状态：True 数据插入完成") << false;
    QTest::newRow("list") << one << QString() << false << u8("所有数据") << u8("原表数据删除完成 数据写入示完成")
                          << false;
    QTest::newRow("copy the selected row's password")
        << secretRecord << QString() << true << u8("复制密码") << QString() << false;
    QTest::newRow("show the selected row's password")
        << secretRecord << QString() << true << u8("显示密码") << QString() << false;
    QTest::newRow("look up a username that is not there")
        << one << u8("nobody") << false << u8("搜索") << QString() << false;
    // The lines written before the failure are heard; the failure itself goes only to the
    // standard error stream.
    QTest::newRow("list a missing store")
        << QByteArray() << QString() << false << u8("所有数据") << u8("原表数据删除完成") << true;
}

// The lines one press writes to the console are announced once, in the order written, as
// one notification, after the press; the focus stays where it was; the greeting banner is
// not announced, nor a failure told only on the standard error stream, nor the password.
void TestAccessibility::resultsAreAnnounced()
{
    QFETCH(QByteArray, store);
    QFETCH(QString, search);
    QFETCH(bool, selectFirstRow);
    QFETCH(QString, button);
    QFETCH(QString, announced);
    QFETCH(bool, failsOnStderr);
    ActiveWindow w;
    QVERIFY(gAnnounced.isEmpty()); // the banner
    if (!store.isNull())
        w.h.writeStore(store);
    w.h.fillInsertBoxes(u8("bob"), u8("Kq7#xZ!9"), u8("bank"));
    w.h.setSearchText(search);
    if (selectFirstRow)
        w.h.selectRows({0});
    w.h.markConsole();
    gAnnounced.clear();
    QWidget *focused = w.focused();

    const QString stderrText = w.h.press(button.toUtf8().constData());
    QCOMPARE(!stderrText.isEmpty(), failsOnStderr);
    QCOMPARE(w.focused(), focused);
    if (announced.isEmpty()) {
        // As the console shows it: the lines in order, trimmed, one after another.
        QStringList lines;
        for (const QString &line : w.h.consoleSinceMark().split(QLatin1Char('\n')))
            if (!line.trimmed().isEmpty())
                lines << line.trimmed();
        QVERIFY(lines.size() >= 2);
        announced = lines.join(QLatin1Char(' '));
    }
    QCOMPARE(gAnnounced, QStringList{announced});
    for (int i = 0; i + 2 <= 8; ++i)
        QVERIFY(!gAnnounced.first().contains(u8("Kq7#xZ!9").mid(i, 2)));
    if (failsOnStderr)
        QVERIFY(!gAnnounced.first().contains(u8("kernwl.ini")));

    // A press that writes nothing announces nothing.
    gAnnounced.clear();
    w.h.press("关于软件");
    QVERIFY(gAnnounced.isEmpty());
}

// A press that writes a very long line (a remark of 5,000 characters copied) has only the
// beginning of its lines announced, then an ellipsis; the console keeps them whole.
void TestAccessibility::longResultsAreCut()
{
    AppHarness h;
    h.writeStore(QByteArray(R"([{"keys": 1, "username": "alice", "password": 2, "inf": ")") + QByteArray(5000, 'r')
                 + R"("}])");
    h.selectRows({0});
    gAnnounced.clear();
    h.press("复制用户信息");
    QVERIFY(h.consoleSinceMark().contains(QString(5000, QLatin1Char('r'))));
    QCOMPARE(gAnnounced.size(), 1);
    const QString heard = gAnnounced.first();
    QVERIFY(heard.contains(u8("********复制备注成功******** 复制的备注信息为rrr")));
    QVERIFY2(heard.size() <= 1001, QByteArray::number(heard.size()).constData());
    QVERIFY(heard.size() >= 900);
    QVERIFY(heard.endsWith(u8("r…")));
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

// A password typed, edited and cleared from the keyboard reaches no accessibility listener:
// no event carries it, and no object an event comes from answers with it, not even two of
// its characters in a row; nothing from the password box holds any one of them. The box
// still tells that it is a password box, its name, its length and the caret, with a mask
// character for each character typed.
void TestAccessibility::typedPasswordReachesNoListener()
{
    const QString secret = QStringLiteral("Kq7#xZ!9");
    ActiveWindow w;
    QLineEdit *box = w.h.app().password;
    box->setFocus(Qt::TabFocusReason);
    gPasswordBox = box;
    gHeard.clear();
    gHeardFromPasswordBox.clear();
    gPasswordTextEvents.clear();
    gListening = true;

    QTest::keyClicks(box, secret);
    QAccessibleInterface *iface = accessible(box);
    QCOMPARE(iface->role(), QAccessible::EditableText);
    QVERIFY(iface->state().passwordEdit);
    QVERIFY(iface->state().editable);
    QCOMPARE(iface->text(QAccessible::Name), u8("密码"));
    QAccessibleTextInterface *text = iface->textInterface();
    QVERIFY(text);
    QCOMPARE(text->characterCount(), 8);
    QCOMPARE(text->cursorPosition(), 8);
    QCOMPARE(text->text(0, 8), QStringLiteral("********"));
    QCOMPARE(iface->text(QAccessible::Value), QStringLiteral("********"));
    // One insertion a key, each a mask character.
    QCOMPARE(gPasswordTextEvents.size(), std::size_t(8));
    for (const auto &[type, carried] : gPasswordTextEvents) {
        QCOMPARE(type, QAccessible::TextInserted);
        QCOMPARE(carried, QStringLiteral("*"));
    }
    gHeardFromPasswordBox << answers(iface);

    // Edited: a character rubbed out, a part selected and typed over, all replaced at once.
    QTest::keyClick(box, Qt::Key_Left);
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClick(box, Qt::Key_Home);
    QTest::keyClick(box, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(box, Qt::Key_Right, Qt::ShiftModifier);
    QCOMPARE(text->selectionCount(), 1);
    gHeardFromPasswordBox << answers(iface);
    QTest::keyClicks(box, QStringLiteral("Kq"));
    QTest::keyClick(box, Qt::Key_Delete);
    QCOMPARE(text->characterCount(), 6);
    box->setText(secret);
    box->selectAll();
    gHeardFromPasswordBox << answers(iface);
    QTest::keyClicks(box, secret);
    QCOMPARE(text->characterCount(), 8);
    // Cleared by the button that empties the insert boxes.
    qobject_cast<QPushButton *>(control(w.h, Control::ClearInsertButton))->click();
    QCOMPARE(box->text(), QString());
    gListening = false;
    gPasswordBox = nullptr;

    QVERIFY(std::any_of(gPasswordTextEvents.begin(), gPasswordTextEvents.end(),
                        [](const auto &event) { return event.first == QAccessible::TextRemoved; }));
    QVERIFY(!gHeardFromPasswordBox.isEmpty());
    for (const QString &told : std::as_const(gHeard))
        for (int i = 0; i + 2 <= secret.size(); ++i)
            QVERIFY2(!told.contains(secret.mid(i, 2)), qPrintable(told));
    for (const QString &told : std::as_const(gHeardFromPasswordBox))
        for (QChar c : secret)
            QVERIFY2(!told.contains(c), qPrintable(told));
}

// The list is a table with the list's three headings over its columns, and a cell for each
// record's username, remark and masked password, with the text the view shows: a cell too
// long for the view is cut as the view cuts it. A masked password is read as its number of
// digits, not digit by digit; a cell there that is not a number is read as shown.
void TestAccessibility::listIsATableOfWhatItShows()
{
    AppHarness h;
    Rows rows;
    rows.add({"alice"}, {"邮箱"}, {"123"});
    rows.add({"bob"}, {std::string(5000, 'x')}, {std::string(50, '7')});
    rows.add({"carol"}, {""}, {"true"});
    h.app().records().setRows(std::move(rows));

    QAccessibleInterface *list = accessible(h.app().tree);
    QVERIFY(list);
    QAccessibleTableInterface *table = list->tableInterface();
    QVERIFY(table);
    QCOMPARE(table->rowCount(), 3);
    QCOMPARE(table->columnCount(), 3);
    const QString headings[] = {u8("用户名"), u8("注释"), u8("密码")};
    for (int column = 0; column < 3; ++column) {
        QCOMPARE(table->columnDescription(column), headings[column]);
        QAccessibleInterface *header = list->child(column);
        QCOMPARE(header->role(), QAccessible::ColumnHeader);
        QCOMPARE(header->text(QAccessible::Name), headings[column]);
    }
    QCOMPARE(list->childCount(), 12);

    const QString shown[3][3] = {{u8("alice"), u8("邮箱"), u8("3 位数字")},
                                 {u8("bob"), QString(4096, QLatin1Char('x')) + u8("…"), u8("50 位数字")},
                                 {u8("carol"), QString(), u8("true")}};
    for (int row = 0; row < 3; ++row)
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
    QVERIFY(!table->cellAt(3, 0));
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
    gEvents.clear();
    view->setFocus(Qt::TabFocusReason);
    QAccessibleInterface *list = accessible(view);
    // Entering the list selects its current row, and tells it after the list itself.
    QVERIFY(list->tableInterface()->isRowSelected(0));
    QCOMPARE(list->tableInterface()->selectedRowCount(), 1);
    QTRY_VERIFY(!gEvents.empty()
                && gEvents.back() == std::pair(QAccessible::Focus, list->indexOfChild(list->focusChild())));
    QCOMPARE(list->focusChild()->tableCellInterface()->rowIndex(), 0);
    QVERIFY(std::find(gEvents.begin(), gEvents.end(), std::pair(QAccessible::Focus, -1)) != gEvents.end());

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

// WCAG's relative luminance of a colour, and the contrast ratio of two colours (1 to 21).
double luminance(const QColor &colour)
{
    const auto channel = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

void TestAccessibility::focusRingContrasts_data()
{
    QTest::addColumn<Control>("which");
    for (Control which : kTabOrder)
        QTest::newRow(controlName(which)) << which;
}

// Round every focused control, whatever its kind and colours and whatever of the picture
// lies round it, the window shows a ring of two bands, each 2 pixels wide. All along the
// ring, as the window is drawn with the control focused and without: one of the two bands
// has a contrast of at least 3:1 against what was there before, against the control's own
// edge that it touches, and against what lies just outside it.
void TestAccessibility::focusRingContrasts()
{
    QFETCH(Control, which);
    ActiveWindow w;
    fillNumberedRows(w.h.app().records(), 3);
    QApplication::setCursorFlashTime(0);
    QWidget *shown = control(w.h, which);
    QWidget *window = &w.h.window();
    QApplication::focusWidget()->clearFocus(); // the search box's, as the window opens
    QVERIFY(!QApplication::focusWidget());
    const QImage without = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    shown->setFocus(Qt::TabFocusReason);
    const QImage with = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(with.size(), window->size());

    const QRect place(shown->mapTo(window, QPoint(0, 0)), shown->size());
    const QRect inWindow = window->rect().adjusted(4, 4, -4, -4);
    int samples = 0;
    const auto at = [](const QImage &image, QPoint p) { return QColor(image.pixel(p)); };
    // Walks each side of the control, a pixel at a time: `out` points away from the control.
    const auto check = [&](QPoint edge, QPoint out) {
        const QPoint inner = edge + out, outer = edge + 3 * out, beyond = edge + 5 * out;
        if (!inWindow.contains(beyond))
            return; // a side along the window's edge: the ring lies over the control there
        ++samples;
        const QColor innerBand = at(with, inner), outerBand = at(with, outer);
        const double changed
            = std::max(contrast(innerBand, at(without, inner)), contrast(outerBand, at(without, outer)));
        const double againstControl
            = std::max(contrast(innerBand, at(with, edge)), contrast(outerBand, at(with, edge)));
        const double againstOutside
            = std::max(contrast(innerBand, at(with, beyond)), contrast(outerBand, at(with, beyond)));
        const QByteArray where = QByteArray::number(edge.x()) + ',' + QByteArray::number(edge.y());
        QVERIFY2(changed >= 3.0, where.constData());
        QVERIFY2(againstControl >= 3.0, where.constData());
        QVERIFY2(againstOutside >= 3.0, where.constData());
    };
    for (int x = place.left(); x <= place.right(); ++x) {
        check({x, place.top()}, {0, -1});
        check({x, place.bottom()}, {0, 1});
    }
    for (int y = place.top(); y <= place.bottom(); ++y) {
        check({place.left(), y}, {-1, 0});
        check({place.right(), y}, {1, 0});
    }
    QVERIFY(samples > place.width());
}

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
