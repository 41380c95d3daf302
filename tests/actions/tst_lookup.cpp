// The lookup behind every action on an existing record, driven through the "搜索" button:
// by the exact username in the search box, or by the selected row of the records list.

#include "action_test_support.h"

#include <QFile>
#include <QItemSelectionModel>
#include <QTest>

using namespace quillock;
using namespace quillock::testing;

namespace {

const Record kAlice = maskedRecord(QStringLiteral("alice"), QStringLiteral("Alice.pass1"), QStringLiteral("mail"));
const Record kBob = maskedRecord(QStringLiteral("bob"), QStringLiteral("Bob.pass22"), QStringLiteral("bank"));
const Record kCarol = maskedRecord(QStringLiteral("carol"), QStringLiteral("Carol.pass333"), QStringLiteral("forum"));
const Record kDave = maskedRecord(QStringLiteral("dave"), QStringLiteral("Dave.pass4444"), QStringLiteral("shop"));
// A second record under alice's username, later in the store.
const Record kAliceWork = maskedRecord(QStringLiteral("alice"), QStringLiteral("Alice.work5"), QStringLiteral("work"));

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

class LookupTest : public QObject {
    Q_OBJECT

private slots:
    void init() { clipboard()->clear(); }

    void searchBox_data();
    void searchBox();
    void selection_data();
    void selection();
    void wholeListSelected_data();
    void wholeListSelected();
    void selectionFailure_data();
    void selectionFailure();
};

namespace {

// The record a lookup returned: the one with this remark, or the placeholder when the
// remark is empty.
void verifyLookupResult(const LookupResult &result, const QString &foundRemark)
{
    QCOMPARE(result.found, !foundRemark.isEmpty());
    if (result.found)
        QCOMPARE(textOf(result.record, member::inf), foundRemark);
    else
        QVERIFY(result.record == placeholder_record());
}

} // namespace

void LookupTest::searchBox_data()
{
    QTest::addColumn<QByteArray>("store"); // null: no store file
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("tail");     // logged after "调用输入框中数据"
    QTest::addColumn<QString>("colour");
    QTest::addColumn<QString>("foundRemark"); // empty: the placeholder record
    QTest::addColumn<bool>("guarded");

    const QByteArray three = storeText({kAlice, kBob, kCarol});
    const QString matched = qs(texts::kUsernameMatched);
    const QString noMatch = qs(texts::kSearchBoxNoMatch);
    const QString blue = QStringLiteral("blue"), red = QStringLiteral("red");

    QTest::newRow("exact username") << three << "bob" << matched + "bob" << blue << "bank" << false;
    QTest::newRow("earlier of one username") << storeText({kAlice, kBob, kAliceWork}) << "alice" << matched + "alice" << blue << "mail"
                                             << false;
    QTest::newRow("later of one username is never reached")
        << storeText({kBob, kAliceWork, kAlice}) << "alice" << matched + "alice" << blue << "work" << false;
    const Record chinese = maskedRecord(QString::fromUtf8("张三"), QStringLiteral("Zhang.pass"), QStringLiteral("qq"));
    QTest::newRow("non-ASCII username") << storeText({kAlice, chinese}) << QString::fromUtf8("张三") << matched + QString::fromUtf8("张三")
                                        << blue << "qq" << false;
    QTest::newRow("other letter case") << three << "Bob" << noMatch << red << "" << false;
    QTest::newRow("trailing space") << three << "bob " << noMatch << red << "" << false;
    QTest::newRow("leading space") << three << " bob" << noMatch << red << "" << false;
    QTest::newRow("prefix only") << three << "bo" << noMatch << red << "" << false;
    QTest::newRow("empty store") << QByteArray("[]") << "bob" << "" << "#b47a4f" << "" << false;
    // The read is not contained here: the action ends under the guard.
    QTest::newRow("no store file") << QByteArray() << "bob" << "" << "#b47a4f" << "" << true;
    QTest::newRow("store is not JSON") << QByteArray("[{\"username\": \"bob\"") << "bob" << "" << "#b47a4f" << "" << true;
}

void LookupTest::searchBox()
{
    QFETCH(QByteArray, store);
    QFETCH(QString, typed);
    QFETCH(QString, tail);
    QFETCH(QString, colour);
    QFETCH(QString, foundRemark);
    QFETCH(bool, guarded);

    AppHarness harness;
    harness.writeStore(storeText({kAlice, kBob}));
    harness.selectRows({}); // a filled list, to see that searching leaves it alone
    if (store.isNull())
        QVERIFY(QFile::remove(QString::fromLatin1(kStoreFileName)));
    else
        harness.writeStore(store);
    const auto rowsBefore = listRows(harness.app());
    harness.setSearchText(typed);

    const QString diagnostic = harness.press(texts::kSearchButton);

    QCOMPARE(harness.consoleSinceMark(), searchBoxLookup() + tail);
    QCOMPARE(harness.consoleColour(), colour);
    QCOMPARE(diagnostic.isEmpty(), !guarded);
    QVERIFY(harness.boxes().shown.empty());
    // Searching changes nothing: not the box, not the list, not the store.
    QCOMPARE(harness.app().e->text(), typed);
    QVERIFY(listRows(harness.app()) == rowsBefore);
    QCOMPARE(harness.storeExists(), !store.isNull());
    QCOMPARE(harness.storeBytes(), store);

    if (guarded)
        return;
    verifyLookupResult(harness.app().search_data(), foundRemark);
}

void LookupTest::selection_data()
{
    QTest::addColumn<QByteArray>("store");
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<QByteArray>("storeAfterFill"); // null: the store stays as listed
    QTest::addColumn<QString>("tail");              // logged after the "定位成功" lines
    QTest::addColumn<QString>("colour");
    QTest::addColumn<QString>("foundRemark");

    const QByteArray four = storeText({kAlice, kBob, kCarol, kDave});
    const QByteArray twins = storeText({kAlice, kBob, kAliceWork});
    const QString matched = qs(texts::kUsernameMatched);
    const QString noMatch = qs(texts::kSelectionNoMatch);
    // When a record under the row's username is still there, the list is out of date.
    const QString outOfDate = noMatch + QString::fromUtf8("列表中的这一行已过期，请按“所有数据”刷新列表\n");
    const QString blue = QStringLiteral("blue"), grey = QStringLiteral("#333333");

    QTest::newRow("one row") << four << QList<int>{1} << QByteArray() << matched + "bob\n" << blue << "bank";
    QTest::newRow("three rows: the lowest is used") << four << QList<int>{0, 1, 2} << QByteArray() << matched + "carol\n" << blue << "forum";
    QTest::newRow("selected bottom-up: still the lowest")
        << four << QList<int>{3, 0} << QByteArray() << matched + "dave\n" << blue << "shop";
    QTest::newRow("first of one username") << twins << QList<int>{0} << QByteArray() << matched + "alice\n" << blue << "mail";
    QTest::newRow("second of one username") << twins << QList<int>{2} << QByteArray() << matched + "alice\n" << blue << "work";
    QTest::newRow("record moved since the list was filled")
        << four << QList<int>{1} << storeText({kAlice, kCarol, kDave, kBob}) << matched + "bob\n" << blue << "bank";

    // A row whose record is no longer what the row shows acts on nothing.
    QTest::newRow("stale: record deleted") << four << QList<int>{1} << storeText({kAlice, kCarol, kDave}) << noMatch << grey << "";
    QTest::newRow("stale: username changed")
        << four << QList<int>{1} << storeText({kAlice, withName(kBob, "bobby"), kCarol}) << noMatch << grey << "";
    QTest::newRow("stale: remark changed")
        << four << QList<int>{1} << storeText({kAlice, withRemark(kBob, "savings"), kCarol}) << outOfDate << grey << "";
    QTest::newRow("stale: password changed")
        << four << QList<int>{1}
        << storeText({kAlice, maskedRecord(QStringLiteral("bob"), QStringLiteral("Other.pass"), QStringLiteral("bank")), kCarol})
        << outOfDate << grey << "";
    QTest::newRow("stale: a same-username record remains")
        << twins << QList<int>{2} << storeText({kAlice, kBob}) << outOfDate << grey << "";
    QTest::newRow("stale: the username now belongs to another record")
        << four << QList<int>{1} << storeText({kAlice, withName(kCarol, "bob"), kDave}) << outOfDate << grey << "";
    QTest::newRow("stale: changed and moved to the end")
        << four << QList<int>{0} << storeText({kBob, kCarol, kDave, withRemark(kAlice, "new mail")}) << outOfDate << grey << "";
    QTest::newRow("stale: store emptied") << four << QList<int>{1} << QByteArray("[]") << "" << grey << "";
}

void LookupTest::selection()
{
    QFETCH(QByteArray, store);
    QFETCH(QList<int>, rows);
    QFETCH(QByteArray, storeAfterFill);
    QFETCH(QString, tail);
    QFETCH(QString, colour);
    QFETCH(QString, foundRemark);

    AppHarness harness;
    harness.writeStore(store);
    harness.selectRows({});
    for (int row : rows)
        harness.app().tree->selectionModel()->select(harness.app().records().index(row, 0),
                                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    if (!storeAfterFill.isNull())
        harness.writeStore(storeAfterFill);
    const QByteArray storeBefore = harness.storeBytes();
    const auto rowsBefore = listRows(harness.app());

    const QString diagnostic = harness.press(texts::kSearchButton);

    QCOMPARE(harness.consoleSinceMark(), selectionLookup(int(rows.size())) + tail);
    QCOMPARE(harness.consoleColour(), colour);
    QCOMPARE(diagnostic, QString());
    QVERIFY(harness.boxes().shown.empty());
    QCOMPARE(harness.storeBytes(), storeBefore);
    QVERIFY(listRows(harness.app()) == rowsBefore);
    QCOMPARE(harness.app().tree->selectionModel()->selectedRows().size(), rows.size());

    verifyLookupResult(harness.app().search_data(), foundRemark);
}

void LookupTest::wholeListSelected_data()
{
    QTest::addColumn<bool>("lastRowStale");
    QTest::newRow("last row as listed") << false;
    QTest::newRow("last row changed since") << true;
}

// Every row of a long list selected (ctrl+a): one line per row, then the last row's lookup,
// exactly as with a few rows.
void LookupTest::wholeListSelected()
{
    QFETCH(bool, lastRowStale);

    constexpr int kRows = 2000;
    std::vector<Record> stored;
    for (int i = 0; i < kRows; ++i)
        stored.push_back(maskedRecord(QStringLiteral("user%1").arg(i), QStringLiteral("Pass.%1").arg(i), QStringLiteral("note %1").arg(i)));
    AppHarness harness;
    harness.writeStore(storeText(stored));
    harness.selectRows({});
    harness.app().tree->selectAll();
    if (lastRowStale) {
        stored.back() = withRemark(stored.back(), "changed");
        harness.writeStore(storeText(stored));
    }

    QCOMPARE(harness.press("搜索"), QString());

    QString expected = QString::fromUtf8("调用搜索数据函数\n**********执行成功***********\n数据定位中*********\n");
    for (int i = 0; i < kRows; ++i)
        expected += QString::fromUtf8("数据搜索成功，定位成功\n");
    if (lastRowStale)
        expected += QString::fromUtf8("数据没有匹配成功，不要用模糊匹配，软件暂时不支持\n列表中的这一行已过期，请按“所有数据”刷新列表\n");
    else
        expected += QString::fromUtf8("数据搜索成功，用户名匹配成功，匹配到的用户名为：user1999\n");
    QCOMPARE(harness.consoleSinceMark(), expected);
    QCOMPARE(harness.consoleColour(), lastRowStale ? QStringLiteral("#333333") : QStringLiteral("blue"));
    QVERIFY(harness.boxes().shown.empty());
    verifyLookupResult(harness.app().search_data(), lastRowStale ? QString() : QStringLiteral("note 1999"));
}

void LookupTest::selectionFailure_data()
{
    QTest::addColumn<bool>("rowSelected");
    QTest::addColumn<QByteArray>("storeAfterFill"); // null: the file is removed
    QTest::addColumn<bool>("namesTheStore");

    const QByteArray listed = storeText({kAlice, kBob});
    QTest::newRow("no row selected") << false << listed << false;
    QTest::newRow("no row selected, no store file") << false << QByteArray() << false;
    QTest::newRow("store file removed") << true << QByteArray() << true;
    QTest::newRow("store is not JSON") << true << QByteArray("[{\"keys\": 1,") << true;
    QTest::newRow("store is not an array") << true << QByteArray("{}") << true;
    QTest::newRow("store starts with a byte-order mark") << true << QByteArray("\xEF\xBB\xBF") + listed << true;
}

// tree_focus contains its own failures: the description and a line break in the console,
// then an info box "函数报错>"; the calling action goes on with the placeholder record.
void LookupTest::selectionFailure()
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
        QVERIFY(QFile::remove(QString::fromLatin1(kStoreFileName)));
    else
        harness.writeStore(storeAfterFill);
    const QString colourBefore = harness.consoleColour();

    const QString diagnostic = harness.press(texts::kSearchButton);

    QCOMPARE(diagnostic, QString());
    QCOMPARE(harness.boxes().shown.size(), std::size_t(1));
    const ShownBox &box = harness.boxes().shown.front();
    QCOMPARE(box.kind, ShownBox::Info);
    QCOMPARE(box.title, qs(texts::kFailureTitle));
    QVERIFY(!box.message.isEmpty());
    if (namesTheStore)
        QVERIFY2(box.message.contains(QLatin1String(kStoreFileName)), qPrintable(box.message));
    QCOMPARE(harness.consoleSinceMark(), selectionLookup(rowSelected ? 1 : 0) + box.message + QStringLiteral("\n"));
    QCOMPARE(box.consoleLength, harness.console().size()); // shown after the console lines
    QCOMPARE(harness.consoleColour(), rowSelected ? QStringLiteral("#333333") : colourBefore);
    QCOMPARE(harness.storeExists(), !storeAfterFill.isNull());
    if (!storeAfterFill.isNull())
        QCOMPARE(harness.storeBytes(), storeAfterFill);
}

QTEST_MAIN(LookupTest)
#include "tst_lookup.moc"
