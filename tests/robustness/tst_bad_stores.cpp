// Every button's action against every store the program can meet but the very large one
// (tst_large_store), and hand-edited elements written back exactly as they were read.

#include "bad_store_cases.h"

using namespace quillock;
using namespace quillock::testing;

// Qt Test runs each test slot once for every row its _data partner adds. The first pair leaves
// building the cases and checking them to shared helpers. The second keeps its own table of store
// texts and sends each through an insert and then a delete, comparing the file's bytes after both
// steps, so a fault in reading or writing any element shows up as a changed byte.
class TestBadStores : public QObject {
    Q_OBJECT

private slots:
    void actionAgainstStore_data();
    void actionAgainstStore();
    void handEditedElementsKept_data();
    void handEditedElementsKept();
};

void TestBadStores::actionAgainstStore_data()
{
    // Static, so the cases outlive this call; the rows run only after it has returned.
    static const std::vector<BadStore> stores = makeSmallStores();
    addRows(stores);
}

void TestBadStores::actionAgainstStore() { pressAgainstStore(); }

void TestBadStores::handEditedElementsKept_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QByteArray>("rewritten"); // the same elements in the store's text form

    QTest::newRow("number, string and null") << QByteArray("[1, \"s\", null]") << QByteArray("[1, \"s\", null]");
    // The last number is 2^64, one more than an unsigned 64-bit integer holds, and -0 would lose
    // its sign as an integer.
    QTest::newRow("integers digit for digit")
        << QByteArray(
               "[123456789012345678901234567890123456789012345678901234567890, -0, 0, -17, 18446744073709551616]")
        << QByteArray(
               "[123456789012345678901234567890123456789012345678901234567890, -0, 0, -17, 18446744073709551616]");
    // Going through a double would turn 1.50 into 1.5 and 1e999 into infinity.
    QTest::newRow("other numbers as their token")
        << QByteArray("[1.50, -2.5E+10, 1e3, 0.0, 1E-7, 0.1000000000000000055511151231257827, 1e999, -1E-999]")
        << QByteArray("[1.50, -2.5E+10, 1e3, 0.0, 1E-7, 0.1000000000000000055511151231257827, 1e999, -1E-999]");
    QTest::newRow("true, false, null") << QByteArray("[ true ,false,\n null ]") << QByteArray("[true, false, null]");
    QTest::newRow("nested, with white space")
        << QByteArray("[ [ 1 , [ ] , { } ] ,\n\t{ \"a\" : { \"b\" : [ null , true ] } } ]")
        << QByteArray("[[1, [], {}], {\"a\": {\"b\": [null, true]}}]");
    QTest::newRow("texts") << QByteArray("[\"plain\", \"tab\\tand \\\"quote\\\"\", \"\\u00E9\", \"\xC3\xA9\", \"\\/\"]")
                           << QByteArray("[\"plain\", \"tab\\tand \\\"quote\\\"\", \"\\u00e9\", \"\\u00e9\", \"/\"]");
    QTest::newRow("duplicate member names: the last value at the first place")
        << QByteArray("[{\"a\": 1, \"b\": 2, \"a\": [3]}]") << QByteArray("[{\"a\": [3], \"b\": 2}]");
    // 999 arrays inside the store's own make 1000 levels.
    const QByteArray deep
        = QByteArray(999, '[') + QByteArray(999, ']'); // with the store's own array, the deepest allowed
    QTest::newRow("nested as deep as allowed") << '[' + deep + ']' << '[' + deep + ']';
    QTest::newRow("objects that are not quite records")
        << QByteArray("[{\"username\": 7, \"keys\": \"x\"}, {\"inf\": null, \"extra\": [1.0]}, {}]")
        << QByteArray("[{\"username\": 7, \"keys\": \"x\"}, {\"inf\": null, \"extra\": [1.0]}, {}]");
}

// An insert appends after every element exactly as it was read, and deleting the new record
// again gives back the same text.
void TestBadStores::handEditedElementsKept()
{
    QFETCH(QByteArray, stored);
    QFETCH(QByteArray, rewritten);

    AppHarness h;
    h.writeStore(stored);
    h.fillInsertBoxes(QString::fromLatin1(kNewName), QString::fromLatin1(kNewSecret), QString::fromLatin1(kNewRemark));
    QCOMPARE(h.press("插入数据"), QString());
    QCOMPARE(h.consoleSinceMark(), u8("密码状态：True\n数据插入完成\n"));

    const QByteArray now = h.storeBytes();
    // For [1, "s", null] this gives [1, "s", null, with a comma and a space after it. An empty
    // store would have no such separator, so no row may be [].
    const QByteArray prefix = rewritten.chopped(1) + ", ";
    QVERIFY2(now.startsWith(prefix) && now.endsWith(']'),
             qPrintable(describeDifference(now.left(prefix.size()), prefix)));
    // Past the prefix and without the closing bracket, only the new record's text is left.
    const QString fault = checkNewRecord(now.mid(prefix.size()).chopped(1), {"keys", "username", "password", "inf"});
    QVERIFY2(fault.isNull(), qPrintable(fault));

    // The expected text is the rewritten one, not the stored one, because the insert has already
    // put the whole file into the store's form.
    h.setSearchText(QString::fromLatin1(kNewName));
    QCOMPARE(h.press("删除数据"), QString());
    QCOMPARE(h.storeBytes(), rewritten);
}

QTEST_MAIN(TestBadStores)
#include "tst_bad_stores.moc"
