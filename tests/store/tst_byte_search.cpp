// Looking for a member's written text in a record's bytes: whatever the lengths, wherever
// the text lies (in or across the sixteen-byte blocks looked at together), wherever the two
// bytes looked for first lie in it, and among bytes that match those two but not the rest,
// the answer is that of a plain search.

#include "store/json/byte_search.h"

#include <QtTest>

#include <string>

using namespace quillock;

class TestByteSearch : public QObject {
    Q_OBJECT

private slots:
    void cases_data();
    void cases();
    void looksFirstForRareBytes_data();
    void looksFirstForRareBytes();
    void everyPlaceAndLength();
};

void TestByteSearch::cases_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("needle");
    QTest::addColumn<bool>("found");

    QTest::newRow("a record holding it") << QByteArray(
        R"({"keys": 1, "username": "anna@example.cn", "password": 2, "inf": ""})")
                                         << QByteArray(R"("username": "anna@example.cn")") << true;
    QTest::newRow("a longer username") << QByteArray(R"({"username": "anna@example.cnx"})")
                                       << QByteArray(R"("username": "anna@example.cn")") << false;
    QTest::newRow("the text in another member") << QByteArray(R"({"inf": "anna@example.cn", "username": "b"})")
                                                << QByteArray(R"("username": "anna@example.cn")") << false;
    QTest::newRow("the whole bytes") << QByteArray("ab") << QByteArray("ab") << true;
    QTest::newRow("shorter bytes") << QByteArray("a") << QByteArray("ab") << false;
    QTest::newRow("one byte") << QByteArray("xyz") << QByteArray("z") << true;
    QTest::newRow("one byte, absent") << QByteArray("xyz") << QByteArray("q") << false;
    QTest::newRow("nothing to look for") << QByteArray("xyz") << QByteArray() << true;
    QTest::newRow("empty bytes") << QByteArray() << QByteArray("ab") << false;
    QTest::newRow("bytes past ASCII") << QByteArray("\xE5\xA4\x87\xE6\xB3\xA8\xFF\xFE") << QByteArray("\xFF\xFE")
                                      << true;
    QTest::newRow("a zero byte in both") << QByteArray("a\0b\0c", 5) << QByteArray("b\0c", 3) << true;
}

void TestByteSearch::cases()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, needle);
    QFETCH(bool, found);
    const ByteSearch search(std::string(needle.constData(), std::size_t(needle.size())));
    QCOMPARE(search.foundIn(std::string_view(bytes.constData(), std::size_t(bytes.size()))), found);
}

// The bytes looked for first are the needle's least common in a store (not its quotes,
// spaces, digits or the letters of escapes and member names), so that few places pass them.
void TestByteSearch::looksFirstForRareBytes_data()
{
    QTest::addColumn<QByteArray>("needle");
    QTest::addColumn<QByteArray>("first");

    QTest::newRow("a username") << QByteArray(R"("username": "karim91@inbox.example")") << QByteArray("xx");
    QTest::newRow("capitals") << QByteArray(R"("username": "Anna.Q@example.cn")") << QByteArray("AQ");
    QTest::newRow("a short number member") << QByteArray(R"("n": 7)") << QByteArray("n:");
    QTest::newRow("two bytes") << QByteArray("ab") << QByteArray("ab");
}

void TestByteSearch::looksFirstForRareBytes()
{
    QFETCH(QByteArray, needle);
    QFETCH(QByteArray, first);
    const ByteSearch search(needle.toStdString());
    QVERIFY(search.firstPlace() < search.secondPlace());
    QCOMPARE(QByteArray() + needle[qsizetype(search.firstPlace())] + needle[qsizetype(search.secondPlace())], first);
}

// Needles of 2 to 40 bytes at every place of bytes up to 70 long, the bytes around them
// full of a near copy of the needle, which has the two bytes looked for first but one other
// byte changed (so every block has places to compare whole), or of other bytes. The
// needles' rare bytes lie at their start, their middle or their end.
void TestByteSearch::everyPlaceAndLength()
{
    for (const std::string source :
         {R"("username": "a.very.long.name@example.org")", R"("username": "the.last.one.is.rare@example.orQ")",
          R"("username": "Zo.tail.is.common@example.org.xyz")"}) {
        for (std::size_t length = 2; length <= 40; ++length) {
            const std::string needle = source.substr(source.size() - length);
            const ByteSearch search(needle);
            std::string decoy = needle;
            if (length > 2) {
                std::size_t other = 0;
                while (other == search.firstPlace() || other == search.secondPlace())
                    ++other;
                decoy[other] ^= 0x01;
            }
            for (const std::string &filler : {std::string("x"), decoy}) {
                for (std::size_t size = length; size <= 70; ++size) {
                    for (std::size_t at = 0; at + length <= size; ++at) {
                        std::string bytes;
                        while (bytes.size() < size)
                            bytes += filler;
                        bytes.resize(size);
                        // Without the needle first, then with it planted.
                        const bool before = bytes.find(needle) != std::string::npos;
                        if (search.foundIn(bytes) != before)
                            QFAIL(qPrintable(QStringLiteral("needle of %1 in %2 bytes of '%3'")
                                                 .arg(length)
                                                 .arg(size)
                                                 .arg(QString::fromStdString(filler))));
                        bytes.replace(at, length, needle);
                        if (!search.foundIn(bytes))
                            QFAIL(qPrintable(QStringLiteral("needle of %1 at %2 in %3 bytes not found")
                                                 .arg(length)
                                                 .arg(at)
                                                 .arg(size)));
                        // One byte changed anywhere in it, and it is not there unless it is
                        // elsewhere.
                        std::string spoiled = bytes;
                        spoiled[at + (at * 7 + length) % length] ^= 0x20;
                        if (search.foundIn(spoiled) != (spoiled.find(needle) != std::string::npos))
                            QFAIL(qPrintable(QStringLiteral("spoiled needle of %1 at %2 in %3 bytes")
                                                 .arg(length)
                                                 .arg(at)
                                                 .arg(size)));
                    }
                }
            }
        }
    }
}

QTEST_APPLESS_MAIN(TestByteSearch)
#include "tst_byte_search.moc"
