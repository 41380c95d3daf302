// Listing, driven through the "所有数据" button: the records list is emptied and filled
// again from the store, as the list shows it and as the pane narrates it.

#include "action_test_support.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QRegularExpression>
#include <QTest>

using namespace quillock;
using namespace quillock::testing;

namespace {

const QByteArray kOneRecord = R"([{"keys": 5, "username": "old", "password": 7, "inf": "\u6ce8\u91ca"}])";

} // namespace

// Qt Test calls the private slots in the order declared, and a slot ending in _data supplies the
// rows for its namesake. Each test builds its own AppHarness, writes a store, presses the button,
// then compares the console text, the list's model or the store with what it expects.
class TestListing : public QObject {
    Q_OBJECT

private slots:
    void listing_data();
    void listing();
    void listingAMissingStoreEmptiesTheList();
    void listingTwiceGivesTheSameRows();
    void listingShowsALongMaskedPasswordInFull();
    void listingHandsTheViewAtMost4096Characters_data();
    void listingHandsTheViewAtMost4096Characters();
    void hugeCellsAreCutForTheViewOnly();
};

void TestListing::listing_data()
{
    QTest::addColumn<QByteArray>("store");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("empty store") << QByteArray("[]") << QStringList();
    // The odd spacing matters twice: the reader must accept it, and listing() compares the file
    // byte for byte afterwards, so a listing that saved a tidied "[]" would fail.
    QTest::newRow("hand-written empty store") << QByteArray(" [ ]\n") << QStringList();
    QTest::newRow("one record") << kOneRecord << QStringList{u8("old|注释|7")};
    QTest::newRow("same username twice, in store order")
        << QByteArray(R"([{"keys": 1, "username": "bob", "password": 22, "inf": "first"}, )"
                      R"({"keys": 3, "username": "amy", "password": 44, "inf": "middle"}, )"
                      R"({"keys": 5, "username": "bob", "password": 66, "inf": "second"}])")
        << QStringList{u8("bob|first|22"), u8("amy|middle|44"), u8("bob|second|66")};
    // Outer spaces must survive, the escaped quotation mark must be decoded, and the surrogates
    // d835 and dc9c must join into the single character 𝒜. A password of 0 is shown as "0", not as
    // an empty cell.
    QTest::newRow("texts shown as they are")
        << QByteArray(R"([{"keys": 1, "username": "  a\"b  ", "password": 0, "inf": "\ud835\udc9c\u6ce8"}])")
        << QStringList{u8("  a\"b  |𝒜注|0")};
}

void TestListing::listing()
{
    QFETCH(QByteArray, store);
    QFETCH(QStringList, rows);
    AppHarness h;
    h.writeStore(store);
    QCOMPARE(h.press("所有数据"), QString());
    QCOMPARE(h.consoleSinceMark(), u8("原表数据删除完成\n数据写入示完成\n"));
    QCOMPARE(shownRows(h.app()), rows);
    QVERIFY(h.boxes().shown.empty());
    QCOMPARE(h.storeBytes(), store); // read, never written
}

// The old rows are removed before the store is read, so a failed read leaves an empty list rather
// than outdated rows.
void TestListing::listingAMissingStoreEmptiesTheList()
{
    AppHarness h;
    h.writeStore(kOneRecord);
    h.press("所有数据");
    QCOMPARE(shownRows(h.app()).size(), 1);
    h.app().tree->selectAll();
    QVERIFY(QFile::remove(h.folder() + QStringLiteral("/kernwl.ini")));
    h.markConsole();

    const QString diagnostic = h.press("所有数据");
    QVERIFY2(diagnostic.contains(QLatin1String("kernwl.ini")), qPrintable(diagnostic));
    QCOMPARE(h.consoleSinceMark(), u8("原表数据删除完成\n")); // the first line, not the second
    QCOMPARE(shownRows(h.app()), QStringList());
    QVERIFY(h.app().tree->selectionModel()->selectedRows().isEmpty());
    QVERIFY(h.boxes().shown.empty());
    QVERIFY(!h.storeExists());

    // The window carries on: with the store back, the next press lists it.
    h.writeStore(kOneRecord);
    h.markConsole();
    QCOMPARE(h.press("所有数据"), QString());
    QCOMPARE(shownRows(h.app()), QStringList{u8("old|注释|7")});
}

void TestListing::listingTwiceGivesTheSameRows()
{
    AppHarness h;
    h.writeStore(
        R"([{"keys": 1, "username": "a", "password": 2, "inf": "x"}, {"keys": 3, "username": "b", "password": 4, "inf": "y"}])");
    h.press("所有数据");
    const QStringList once = shownRows(h.app());
    // No mark is set between the presses, so both pairs of lines are compared below. A list that
    // was filled without being emptied first would show four rows instead of two.
    h.press("所有数据");
    QCOMPARE(shownRows(h.app()), once);
    QCOMPARE(once.size(), 2);
    QCOMPARE(h.consoleSinceMark(), u8("原表数据删除完成\n数据写入示完成\n原表数据删除完成\n数据写入示完成\n"));
}

void TestListing::listingShowsALongMaskedPasswordInFull()
{
    AppHarness h;
    h.writeStore("[]");
    const QString secret = u8("一个很长的密码，含有字母abcdefghij和数字1234567890！");
    h.fillInsertBoxes(u8("long"), secret, u8("r"));
    h.press("插入数据");
    h.press("所有数据");
    const QByteArray store = h.storeBytes();
    // The digits are read from the file's text, since a number this long would lose most of its
    // digits as a double.
    const QRegularExpressionMatch match
        = QRegularExpression(QStringLiteral(R"("password": ([0-9]+))")).match(QString::fromLatin1(store));
    QVERIFY(match.hasMatch());
    const QString digits = match.captured(1);
    // Makes sure the number really is a long one: the secret is 68 bytes of UTF-8 (16 characters
    // of three bytes, 20 of one), and a 68-byte number can reach 164 decimal digits.
    QVERIFY(digits.size() > 100);
    const QString cell = h.app().tree->model()->index(0, 2).data().toString();
    QCOMPARE(cell, digits); // every digit, never the password
    QVERIFY(!cell.contains(secret));
    QCOMPARE(h.app().tree->columnWidth(2), 60);
}

void TestListing::listingHandsTheViewAtMost4096Characters_data()
{
    QTest::addColumn<QString>("remark");
    QTest::addColumn<QString>("shown");

    const QString a4095(4095, QLatin1Char('a')), a4096(4096, QLatin1Char('a'));
    const QString ellipsis = u8("…");
    QTest::newRow("4,096 characters: whole") << a4096 << a4096;
    QTest::newRow("4,097 characters: cut, with an ellipsis") << a4096 + u8("b") << a4096 + ellipsis;
    // 4,095 letters and one pair make 4,097 UTF-16 units but 4,096 characters, so a limit counted
    // with QString::size() would wrongly cut this one.
    QTest::newRow("a pair of UTF-16 units as the 4,096th character: whole") << a4095 + u8("𝒜") << a4095 + u8("𝒜");
    QTest::newRow("a pair as the 4,096th of more: kept whole") << a4095 + u8("𝒜𝒜") << a4095 + u8("𝒜") + ellipsis;
    QTest::newRow("a pair as the 4,097th: cut before it") << a4096 + u8("𝒜") << a4096 + ellipsis;
    QTest::newRow("three-byte characters") << QString(5000, QChar(0x6CE8)) << QString(4096, QChar(0x6CE8)) + ellipsis;
    QTest::newRow("a million characters")
        << QString(1000000, QLatin1Char('x')) << QString(4096, QLatin1Char('x')) + ellipsis;
}

// However long a cell, the view is given at most 4,096 characters of it to lay out, cut
// between two characters.
void TestListing::listingHandsTheViewAtMost4096Characters()
{
    QFETCH(QString, remark);
    QFETCH(QString, shown);
    AppHarness h;
    h.writeStore(R"([{"keys": 1, "username": "u", "password": 2, "inf": )" + storeString(remark) + "}]");
    QCOMPARE(h.press("所有数据"), QString());
    QCOMPARE(h.app().tree->model()->index(0, 1).data().toString(), shown);
    // An invalid QVariant means there is no tooltip, which could otherwise hand the view the whole
    // text.
    QCOMPARE(h.app().tree->model()->index(0, 1).data(Qt::ToolTipRole), QVariant());
}

// Two hand-made records under one username whose ten-million-digit passwords differ only
// in their last digit: the view gets the same 4,096 digits of each, and each row still
// acts on its own record, since a row is matched by its whole cells.
void TestListing::hugeCellsAreCutForTheViewOnly()
{
    // These are 9,999,999 sevens; the literals that follow them below start with the last digit, 1
    // or 2, which completes the ten million.
    const QByteArray digits(10000000 - 1, '7');
    AppHarness h;
    h.writeStore(R"([{"keys": 1, "username": "huge", "password": )" + digits
                 + R"(1, "inf": "first"}, )"
                   R"({"keys": 1, "username": "huge", "password": )"
                 + digits + R"(2, "inf": "second"}])");
    QCOMPARE(h.press("所有数据"), QString());
    QAbstractItemModel *model = h.app().tree->model();
    const QString shown = QString(4096, QLatin1Char('7')) + u8("…");
    QCOMPARE(model->index(0, 2).data().toString(), shown);
    QCOMPARE(model->index(1, 2).data().toString(), shown);

    // Row 1 goes first: if rows were matched by their cut cells, it would find the first record
    // and copy "first".
    for (int row : {1, 0}) {
        // ClearAndSelect is needed because a lookup uses the lowest selected row: with row 1 left
        // selected, choosing row 0 would still act on row 1.
        h.app().tree->selectionModel()->select(model->index(row, 0),
                                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QGuiApplication::clipboard()->clear();
        QCOMPARE(h.press("复制用户信息"), QString());
        QCOMPARE(QGuiApplication::clipboard()->text(), row == 0 ? u8("first") : u8("second"));
    }
}

QTEST_MAIN(TestListing)
#include "tst_listing.moc"
