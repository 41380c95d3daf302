// Looking for a member's written text in a record's bytes: whatever the lengths, wherever
// the text lies (in or across the sixteen-byte blocks looked at together), and among bytes
// that match only its end, the answer is that of a plain search.

#include "store/json/byte_search.h"

#include <QtTest>

#include <string>

using namespace quillock;

class TestByteSearch : public QObject {
    Q_OBJECT

private slots:
    void cases_data();
    void cases();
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
    QCOMPARE(contains(std::string_view(bytes.constData(), std::size_t(bytes.size())),
                      std::string_view(needle.constData(), std::size_t(needle.size()))),
             found);
}

// Needles of 2 to 40 bytes at every place of bytes up to 70 long, the bytes around them
// full of their last two bytes (so every block has pairs to compare), or of other bytes.
void TestByteSearch::everyPlaceAndLength()
{
    const std::string source = R"("username": "a.very.long.name@example.org")";
    for (std::size_t length = 2; length <= 40; ++length) {
        const std::string needle = source.substr(source.size() - length);
        const std::string decoy = needle.substr(length - 2);
        for (const std::string &filler : {std::string("x"), decoy}) {
            for (std::size_t size = length; size <= 70; ++size) {
                for (std::size_t at = 0; at + length <= size; ++at) {
                    std::string bytes;
                    while (bytes.size() < size)
                        bytes += filler;
                    bytes.resize(size);
                    // Without the needle first, then with it planted.
                    const bool before = bytes.find(needle) != std::string::npos;
                    if (contains(bytes, needle) != before)
                        QFAIL(qPrintable(QStringLiteral("needle of %1 in %2 bytes of '%3'")
                                             .arg(length)
                                             .arg(size)
                                             .arg(QString::fromStdString(filler))));
                    bytes.replace(at, length, needle);
                    if (!contains(bytes, needle))
                        QFAIL(qPrintable(
                            QStringLiteral("needle of %1 at %2 in %3 bytes not found").arg(length).arg(at).arg(size)));
                    // One byte changed anywhere in it, and it is not there unless it is
                    // elsewhere.
                    std::string spoiled = bytes;
                    spoiled[at + (at * 7 + length) % length] ^= 0x20;
                    if (contains(spoiled, needle) != (spoiled.find(needle) != std::string::npos))
                        QFAIL(qPrintable(
                            QStringLiteral("spoiled needle of %1 at %2 in %3 bytes").arg(length).arg(at).arg(size)));
                }
            }
        }
    }
}

QTEST_APPLESS_MAIN(TestByteSearch)
#include "tst_byte_search.moc"
