// The lookup behind every action on an existing record, driven through the "搜索" button:
// by the exact username in the search box, or by the selected row of the records list; and
// "删除搜索框", which empties the search box.

#include "action_test_support.h"

#include <QFile>
#include <QItemSelectionModel>
#include <QTest>

using namespace quillock;
using namespace quillock::testing;

namespace {

Record withRemark(Record record, const char *remark)
{
    record.set(member::inf, JsonValue::string(remark));
    return record;
}

Record withName(Record record, const char *name)
{
    record.set(member::username, JsonValue::string(name));
    return record;
}

} // namespace

// The tests fill the list from one store, often replace the file behind it, press the button, and
// compare what the press leaves in the console, boxes, list and store. In searchBox(), selection()
// and wholeListSelected(), search_data() is then called directly to see which record the lookup
// gives. That call comes last because it is a second lookup, which may write to the console again.
class TestLookup : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs init() before each test function and each of its data rows, so no row starts
    // with clipboard text from an earlier one.
    void init() { clipboard()->clear(); }

    void searchBox_data();
    void searchBox();
    void selection_data();
    void selection();
    void wholeListSelected_data();
    void wholeListSelected();
    void selectionFailure_data();
    void selectionFailure();
    void clearSearchBox();
};

namespace {

// The record a lookup returned: the one with this remark, or the placeholder when the
// remark is empty.
void verifyLookupResult(const LookupResult &result, const QString &foundRemark)
{
    // An empty remark stands for "not found", so every record looked up with this helper needs a
    // remark. A failed check returns from the helper only, not from the calling test, so the
    // callers leave nothing after it.
    QCOMPARE(result.found, !foundRemark.isEmpty());
    if (result.found)
        QCOMPARE(textOf(result.record, member::inf), foundRemark);
    else
        QVERIFY(result.record == placeholder_record());
}

} // namespace

void TestLookup::searchBox_data()
{
    QTest::addColumn<QByteArray>("store"); // null: no store file
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("console"); // all the search logs
    QTest::addColumn<QString>("colour");
    QTest::addColumn<QString>("foundRemark"); // empty: the placeholder record
    QTest::addColumn<bool>("guarded");

    const QByteArray three = storeText({kAlice, kBob, kCarol});
    const QString noMatch
        = u8("调用搜索数据函数\n调用输入框中数据数据没有匹配成功，试试在超级列表框找到数据再搜索用户名哦");
    // With no record to compare, the log stops after the opening text; the no-match sentence is
    // expected only when the store holds records and none fits. The colour differs as well:
    // #b47a4f instead of red.
    const QString nothingFound = u8("调用搜索数据函数\n调用输入框中数据");
    const QString blue = QStringLiteral("blue"), red = QStringLiteral("red");

    QTest::newRow("exact username")
        << three << "bob" << u8("调用搜索数据函数\n调用输入框中数据数据搜索成功，用户名匹配成功，匹配到的用户名为：bob")
        << blue << "bank" << false;
    // The two alice records differ in their remarks, mail and work. The lookup takes the first in
    // store order, so swapping them in the next row turns the result from mail into work.
    QTest::newRow("earlier of one username")
        << storeText({kAlice, kBob, kAliceWork}) << "alice"
        << u8("调用搜索数据函数\n调用输入框中数据数据搜索成功，用户名匹配成功，匹配到的用户名为：alice") << blue
        << "mail" << false;
    QTest::newRow("later of one username is never reached")
        << storeText({kBob, kAliceWork, kAlice}) << "alice"
        << u8("调用搜索数据函数\n调用输入框中数据数据搜索成功，用户名匹配成功，匹配到的用户名为：alice") << blue
        << "work" << false;
    const Record chinese = maskedRecord(u8("张三"), QStringLiteral("Zhang.pass"), QStringLiteral("qq"));
    QTest::newRow("non-ASCII username")
        << storeText({kAlice, chinese}) << u8("张三")
        << u8("调用搜索数据函数\n调用输入框中数据数据搜索成功，用户名匹配成功，匹配到的用户名为：张三") << blue << "qq"
        << false;
    // This and the next three rows pin down an exact comparison: case is not folded, spaces are
    // not trimmed, and "bo" does not match "bob".
    QTest::newRow("other letter case") << three << "Bob" << noMatch << red << "" << false;
    QTest::newRow("trailing space") << three << "bob " << noMatch << red << "" << false;
    QTest::newRow("leading space") << three << " bob" << noMatch << red << "" << false;
    QTest::newRow("prefix only") << three << "bo" << noMatch << red << "" << false;
    QTest::newRow("empty store") << QByteArray("[]") << "bob" << nothingFound << "#b47a4f"
                                 << "" << false;
    // The read is not contained here: the action ends under the guard.
    QTest::newRow("no store file") << QByteArray() << "bob" << nothingFound << "#b47a4f"
                                   << "" << true;
    QTest::newRow("store is not JSON") << QByteArray("[{\"username\": \"bob\"") << "bob" << nothingFound << "#b47a4f"
                                       << "" << true;
}

void TestLookup::searchBox()
{
    QFETCH(QByteArray, store);
    QFETCH(QString, typed);
    QFETCH(QString, console);
    QFETCH(QString, colour);
    QFETCH(QString, foundRemark);
    QFETCH(bool, guarded);

    AppHarness harness;
    // This first store is only there to fill the list; the one under test replaces it afterwards,
    // so the list may show alice and bob while the file holds something else.
    harness.writeStore(storeText({kAlice, kBob}));
    harness.selectRows({}); // a filled list, to see that searching leaves it alone
    if (store.isNull())
        QVERIFY(QFile::remove(kStoreFile));
    else
        harness.writeStore(store);
    const auto rowsBefore = listRows(harness.app());
    harness.setSearchText(typed);

    const QString diagnostic = harness.press("搜索");

    QCOMPARE(harness.consoleSinceMark(), console);
    QCOMPARE(harness.consoleColour(), colour);
    QCOMPARE(diagnostic.isEmpty(), !guarded);
    QVERIFY(harness.boxes().shown.empty());
    // Searching changes nothing: not the box, not the list, not the store.
    QCOMPARE(harness.app().e->text(), typed);
    QVERIFY(listRows(harness.app()) == rowsBefore);
    // A null and an empty QByteArray compare equal, so the comparison of contents below could not
    // tell a missing file from an empty one.
    QCOMPARE(harness.storeExists(), !store.isNull());
    QCOMPARE(harness.storeBytes(), store);

    // Called directly, search_data() has no guard round it, and the failed read would escape into
    // the test.
    if (guarded)
        return;
    verifyLookupResult(harness.app().search_data(), foundRemark);
}

void TestLookup::selection_data()
{
    QTest::addColumn<QByteArray>("store");
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<QByteArray>("storeAfterFill"); // null: the store stays as listed
    QTest::addColumn<QString>("console");           // all the search logs
    QTest::addColumn<QString>("colour");
    QTest::addColumn<QString>("foundRemark");

    const QByteArray four = storeText({kAlice, kBob, kCarol, kDave});
    const QByteArray twins = storeText({kAlice, kBob, kAliceWork});
    // The 1 is the number of selected rows, which sets how many locating lines are logged; the
    // stale rows below each select one.
    const QString noMatch = selectionLookup(1) + u8("数据没有匹配成功，不要用模糊匹配，软件暂时不支持\n");
    // When a record under the row's username is still there, the list is out of date.
    const QString outOfDate = noMatch + u8("列表中的这一行已过期，请按“所有数据”刷新列表\n");
    const QString blue = QStringLiteral("blue"), grey = QStringLiteral("#333333");

    QTest::newRow("one row")
        << four << QList<int>{1} << QByteArray()
        << u8("调用搜索数据函数\n**********执行成功***********\n数据定位中*********\n数据搜索成功，定位成功\n"
              "数据搜索成功，用户名匹配成功，匹配到的用户名为：bob\n")
        << blue << "bank";
    // One locating line is logged for each selected row, three here, but only row 2 is looked up,
    // which is carol.
    QTest::newRow("three rows: the lowest is used")
        << four << QList<int>{0, 1, 2} << QByteArray()
        << u8("调用搜索数据函数\n**********执行成功***********\n数据定位中*********"
              "\n数据搜索成功，定位成功\n数据搜索成功，定位成功\n"
              "数据搜索成功，定位成功\n数据搜索成功，用户名匹配成功，匹配到的用户名为：carol\n")
        << blue << "forum";
    // Row 3 is selected before row 0, so a lookup that went by the order of selection would end
    // with alice instead of dave.
    QTest::newRow("selected bottom-up: still the lowest")
        << four << QList<int>{3, 0} << QByteArray() << selectionMatch(QStringLiteral("dave"), 2) << blue << "shop";
    QTest::newRow("first of one username")
        << twins << QList<int>{0} << QByteArray() << selectionMatch(QStringLiteral("alice")) << blue << "mail";
    // Looking up the username alone would return mail here, since kAlice comes first in the store.
    QTest::newRow("second of one username")
        << twins << QList<int>{2} << QByteArray() << selectionMatch(QStringLiteral("alice")) << blue << "work";
    // bob has moved from index 1 to index 3. The row number cannot serve as an index into the
    // store: that would give carol.
    QTest::newRow("record moved since the list was filled")
        << four << QList<int>{1} << storeText({kAlice, kCarol, kDave, kBob}) << selectionMatch(QStringLiteral("bob"))
        << blue << "bank";

    // A row whose record is no longer what the row shows acts on nothing.
    QTest::newRow("stale: record deleted")
        << four << QList<int>{1} << storeText({kAlice, kCarol, kDave}) << noMatch << grey << "";
    QTest::newRow("stale: username changed")
        << four << QList<int>{1} << storeText({kAlice, withName(kBob, "bobby"), kCarol}) << noMatch << grey << "";
    QTest::newRow("stale: remark changed")
        << four << QList<int>{1} << storeText({kAlice, withRemark(kBob, "savings"), kCarol}) << outOfDate << grey << "";
    // Username and remark still agree with the row; the masked password alone makes it stale.
    QTest::newRow("stale: password changed")
        << four << QList<int>{1}
        << storeText({kAlice, maskedRecord(QStringLiteral("bob"), QStringLiteral("Other.pass"), QStringLiteral("bank")),
                      kCarol})
        << outOfDate << grey << "";
    QTest::newRow("stale: a same-username record remains")
        << twins << QList<int>{2} << storeText({kAlice, kBob}) << outOfDate << grey << "";
    // The record at index 1 is now called bob, so both position and username fit the row, yet it
    // has carol's remark and password.
    QTest::newRow("stale: the username now belongs to another record")
        << four << QList<int>{1} << storeText({kAlice, withName(kCarol, "bob"), kDave}) << outOfDate << grey << "";
    QTest::newRow("stale: changed and moved to the end")
        << four << QList<int>{0} << storeText({kBob, kCarol, kDave, withRemark(kAlice, "new mail")}) << outOfDate
        << grey << "";
    // As with the search box, an empty store brings no sentence about a failed match, only the
    // text logged before it.
    QTest::newRow("stale: store emptied")
        << four << QList<int>{1} << QByteArray("[]") << selectionLookup(1) << grey << "";
}

void TestLookup::selection()
{
    QFETCH(QByteArray, store);
    QFETCH(QList<int>, rows);
    QFETCH(QByteArray, storeAfterFill);
    QFETCH(QString, console);
    QFETCH(QString, colour);
    QFETCH(QString, foundRemark);

    AppHarness harness;
    harness.writeStore(store);
    // Passing no rows fills the list without selecting anything; the loop then selects the rows
    // one by one, in the order the data row gives, which the bottom-up case depends on.
    harness.selectRows({});
    for (int row : rows)
        harness.app().tree->selectionModel()->select(harness.app().records().index(row, 0),
                                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The file changes behind the list, which is not refilled, and that is what makes a row stale.
    if (!storeAfterFill.isNull())
        harness.writeStore(storeAfterFill);
    const QByteArray storeBefore = harness.storeBytes();
    const auto rowsBefore = listRows(harness.app());

    const QString diagnostic = harness.press("搜索");

    QCOMPARE(harness.consoleSinceMark(), console);
    QCOMPARE(harness.consoleColour(), colour);
    // Finding no record is no failure of this button: even for the stale rows no diagnostic and no
    // box is expected.
    QCOMPARE(diagnostic, QString());
    QVERIFY(harness.boxes().shown.empty());
    QCOMPARE(harness.storeBytes(), storeBefore);
    QVERIFY(listRows(harness.app()) == rowsBefore);
    QCOMPARE(harness.app().tree->selectionModel()->selectedRows().size(), rows.size());

    verifyLookupResult(harness.app().search_data(), foundRemark);
}

void TestLookup::wholeListSelected_data()
{
    QTest::addColumn<bool>("lastRowStale");
    QTest::newRow("last row as listed") << false;
    QTest::newRow("last row changed since") << true;
}

// Every row of a long list selected (ctrl+a): one line per row, then the last row's lookup,
// exactly as with a few rows.
void TestLookup::wholeListSelected()
{
    QFETCH(bool, lastRowStale);

    constexpr int kRows = 2000;
    std::vector<Record> stored;
    for (int i = 0; i < kRows; ++i)
        stored.push_back(maskedRecord(QStringLiteral("user%1").arg(i), QStringLiteral("Pass.%1").arg(i),
                                      QStringLiteral("note %1").arg(i)));
    AppHarness harness;
    harness.writeStore(storeText(stored));
    harness.selectRows({});
    harness.app().tree->selectAll();
    // Row 1999 keeps its username but its remark becomes "changed" in the store, so the list's
    // last row is stale and the out-of-date hint applies.
    if (lastRowStale) {
        stored.back() = withRemark(stored.back(), "changed");
        harness.writeStore(storeText(stored));
    }

    QCOMPARE(harness.press("搜索"), QString());

    QString expected = u8("调用搜索数据函数\n**********执行成功***********\n数据定位中*********\n");
    // 2,000 rows give 2,000 locating lines, although only row 1999 decides the result.
    for (int i = 0; i < kRows; ++i)
        expected += u8("数据搜索成功，定位成功\n");
    if (lastRowStale)
        expected
            += u8("数据没有匹配成功，不要用模糊匹配，软件暂时不支持\n列表中的这一行已过期，请按“所有数据”刷新列表\n");
    else
        expected += u8("数据搜索成功，用户名匹配成功，匹配到的用户名为：user1999\n");
    QCOMPARE(harness.consoleSinceMark(), expected);
    QCOMPARE(harness.consoleColour(), lastRowStale ? QStringLiteral("#333333") : QStringLiteral("blue"));
    QVERIFY(harness.boxes().shown.empty());
    verifyLookupResult(harness.app().search_data(), lastRowStale ? QString() : QStringLiteral("note 1999"));
}

void TestLookup::selectionFailure_data()
{
    QTest::addColumn<bool>("rowSelected");
    QTest::addColumn<QByteArray>("storeAfterFill"); // null: the file is removed
    QTest::addColumn<bool>("namesTheStore");

    const QByteArray listed = storeText({kAlice, kBob});
    QTest::newRow("no row selected") << false << listed << false;
    // The missing selection is reported whether or not the file exists, so the message is not
    // required to name the store.
    QTest::newRow("no row selected, no store file") << false << QByteArray() << false;
    QTest::newRow("store file removed") << true << QByteArray() << true;
    QTest::newRow("store is not JSON") << true << QByteArray("[{\"keys\": 1,") << true;
    // This is valid JSON, so parsing alone does not reject it: the top level has to be an array.
    QTest::newRow("store is not an array") << true << QByteArray("{}") << true;
    // The bytes after the mark are a valid store; the three bytes EF BB BF alone must make the
    // read fail.
    QTest::newRow("store starts with a byte-order mark") << true << QByteArray("\xEF\xBB\xBF") + listed << true;
}

// tree_focus contains its own failures: the description and a line break in the console,
// then an info box "函数报错>"; the calling action goes on with the placeholder record.
void TestLookup::selectionFailure()
{
    QFETCH(bool, rowSelected);
    QFETCH(QByteArray, storeAfterFill);
    QFETCH(bool, namesTheStore);

    AppHarness harness;
    harness.writeStore(storeText({kAlice, kBob}));
    if (rowSelected)
        harness.selectRows({1});
    else
        harness.selectRows({});
    if (storeAfterFill.isNull())
        QVERIFY(QFile::remove(kStoreFile));
    else
        harness.writeStore(storeAfterFill);
    // With no row selected the lookup fails without touching the colour, so the earlier one must
    // remain; with a row selected, grey is expected although the read then fails.
    const QString colourBefore = harness.consoleColour();

    const QString diagnostic = harness.press("搜索");

    QCOMPARE(diagnostic, QString());
    QCOMPARE(harness.boxes().shown.size(), std::size_t(1));
    const ShownBox &box = harness.boxes().shown.front();
    QCOMPARE(box.kind, ShownBox::Info);
    QCOMPARE(box.title, u8("函数报错>"));
    QVERIFY(!box.message.isEmpty());
    if (namesTheStore)
        QVERIFY2(box.message.contains(kStoreFile), qPrintable(box.message));
    // The wording of the description is not fixed here: the console text is checked against the
    // box's own message, so the two must agree.
    QCOMPARE(harness.consoleSinceMark(), selectionLookup(rowSelected ? 1 : 0) + box.message + QStringLiteral("\n"));
    QCOMPARE(box.consoleLength, harness.console().size()); // shown after the console lines
    QCOMPARE(harness.consoleColour(), rowSelected ? QStringLiteral("#333333") : colourBefore);
    QCOMPARE(harness.storeExists(), !storeAfterFill.isNull());
    if (!storeAfterFill.isNull())
        QCOMPARE(harness.storeBytes(), storeAfterFill);
}

// "删除搜索框" empties the search box and says so, without a line break; nothing else changes.
void TestLookup::clearSearchBox()
{
    AppHarness harness;
    harness.writeStore(storeText({kAlice, kBob}));
    harness.selectRows({1});
    const QByteArray store = harness.storeBytes();
    harness.setSearchText(QStringLiteral("bob"));
    harness.fillInsertBoxes(QStringLiteral("new"), QStringLiteral("secret!"), QStringLiteral("note"));

    QCOMPARE(harness.press("删除搜索框"), QString());

    QCOMPARE(harness.consoleSinceMark(), u8("已经清空输入框"));
    QCOMPARE(harness.app().e->text(), QString());
    QCOMPARE(harness.app().username->text(), QStringLiteral("new"));
    QCOMPARE(harness.app().password->text(), QStringLiteral("secret!"));
    QCOMPARE(harness.app().inf->text(), QStringLiteral("note"));
    QCOMPARE(harness.app().tree->selectionModel()->selectedRows().size(), 1);
    QVERIFY(harness.boxes().shown.empty());
    QCOMPARE(harness.storeBytes(), store);

    // The second press finds the box already empty and still logs its text, which follows the
    // first on the same line.
    QCOMPARE(harness.press("删除搜索框"), QString());
    QCOMPARE(harness.consoleSinceMark(), u8("已经清空输入框已经清空输入框"));
}

QTEST_MAIN(TestLookup)
#include "tst_lookup.moc"
