// Reading the asked members' texts straight from a record's bytes in the store's written
// form, as the records list does for every record: the same texts as the record's own
// values, wherever a value's end or escape falls, and never a byte outside the record.

#include "store_test_support.h"

#include "store/json/json_value.h"
#include "store/json/json_writer.h"
#include "store/json/written_members.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <array>
#include <memory>
#include <string>

using namespace quillock;
using namespace quillock::testing;

namespace {

// The list's columns, in the list's order.
constexpr std::array<std::string_view, 3> kNames = {"username", "inf", "password"};

struct Texts {
    std::array<MemberText, 3> found; // views into the object
    std::array<std::string, 3> texts;
};

// The asked members of `object`, as found and as texts.
void read(std::string_view object, Texts &read)
{
    find_written_members(object, kNames, read.found);
    for (std::size_t i = 0; i < kNames.size(); ++i)
        read.texts[i] = text_of(read.found[i]);
}

// A record's text as the store writes it, with these members in this order.
std::string written(std::initializer_list<std::pair<std::string, JsonValue>> members)
{
    JsonObject object;
    for (const auto &[name, value] : members)
        object.members.push_back({name, value});
    return store_json_text(object);
}

} // namespace

class TestWrittenMembers : public QObject {
    Q_OBJECT

private slots:
    void readsTheAskedMembers_data();
    void readsTheAskedMembers();
    void findsAskedNamesOfEveryLength();
    void findsEveryEndAndEscapeWhereverItFalls();
    void givesBackTheTextsTheWriterWrote();
    void neverReadsOutsideACutRecord();
    void decodesAsManyCharactersAsAsked_data();
    void decodesAsManyCharactersAsAsked();
};

void TestWrittenMembers::readsTheAskedMembers_data()
{
    QTest::addColumn<QByteArray>("object");
    QTest::addColumn<QByteArray>("username");
    QTest::addColumn<QByteArray>("inf");
    QTest::addColumn<QByteArray>("password");

    QTest::newRow("a record as the store holds it") << QByteArray(
        R"({"keys": 7846233656708647937340161670700920172, "username": "anna@example.cn", "password": 108651373177893171384406151659574583043, "inf": "\u6821\u65b0\u4e3b\u5ead"})")
                                                    << QByteArray("anna@example.cn") << bytes(utf8(u8"校新主庭"))
                                                    << QByteArray("108651373177893171384406151659574583043");
    QTest::newRow("a number at the end of the object")
        << QByteArray(R"({"username": "u", "password": 123456789012345678901234567890})") << QByteArray("u")
        << QByteArray() << QByteArray("123456789012345678901234567890");
    QTest::newRow("numbers with sign, fraction and exponent")
        << QByteArray(R"({"password": -1.5e+300, "inf": 0.000125, "username": -7})") << QByteArray("-7")
        << QByteArray("0.000125") << QByteArray("-1.5e+300");
    QTest::newRow("literals") << QByteArray(R"({"username": true, "inf": null, "password": false})")
                              << QByteArray("true") << QByteArray("null") << QByteArray("false");
    QTest::newRow("an escaped quote before the closing quote")
        << QByteArray(R"({"username": "say \"hi\"", "inf": "\"", "password": "a\\"})") << QByteArray(R"(say "hi")")
        << QByteArray(R"(")") << QByteArray(R"(a\)");
    QTest::newRow("backslashes before quotes, escaped and not")
        << QByteArray(R"({"username": "\\\"", "inf": "\\\\", "password": "x\\\\\"y"})") << QByteArray(R"(\")")
        << QByteArray(R"(\\)") << QByteArray(R"(x\\"y)");
    QTest::newRow("every short escape") << QByteArray(R"({"username": "\b\f\n\r\t\"\\", "inf": "a\tb"})")
                                        << QByteArray("\b\f\n\r\t\"\\") << QByteArray("a\tb") << QByteArray();
    QTest::newRow("surrogate pairs") << QByteArray(
        R"({"username": "\ud83d\ude00", "inf": "a\ud800\udc00b\udbff\udfff"})")
                                     << bytes(utf8(u8"😀")) << bytes(utf8(u8"a\U00010000b\U0010FFFF")) << QByteArray();
    QTest::newRow("one, two and three byte characters")
        << QByteArray(R"({"inf": "\u0000\u001f\u007f\u0080\u07ff\u0800\uffff"})") << QByteArray()
        << QByteArray("\x00\x1f\x7f\xc2\x80\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf", 13) << QByteArray();
    QTest::newRow("missing members") << QByteArray(R"({"keys": 1})") << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("the empty object") << QByteArray("{}") << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("empty strings") << QByteArray(R"({"username": "", "inf": "", "password": ""})") << QByteArray()
                                   << QByteArray() << QByteArray();
    QTest::newRow("structured values as their text")
        << QByteArray(R"({"inf": [1, {"a": "]}\""}, []], "username": {"k": {"inf": "deep"}}, "password": [""]})")
        << QByteArray(R"({"k": {"inf": "deep"}})") << QByteArray(R"([1, {"a": "]}\""}, []])") << QByteArray(R"([""])");
    QTest::newRow("names that begin like the asked ones or hold them")
        << QByteArray(R"({"usernames": "no", "user": "no", "xinf": 1, "password\"": 2, "username": "yes"})")
        << QByteArray("yes") << QByteArray() << QByteArray();
    QTest::newRow("names one byte away from the asked ones")
        << QByteArray(R"({"usernamE": 1, "uSername": 2, "usErname": 3, "Inf": 4, "inF": 5, "passwork": 6})")
        << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("unasked values that look like members")
        << QByteArray(R"({"a": "\", \"username\": \"fake", "b": {"inf": "deep"}, "c": ["password", 1], "inf": "r"})")
        << QByteArray() << QByteArray("r") << QByteArray();
    QTest::newRow("unasked escaped and long values skipped") << QByteArray(
        R"({"keys": "\u5bc6\"\\", "x": 1234567890123456789012345678901234567890, "username": "u", "y": "\ud83d\ude00"})")
                                                             << QByteArray("u") << QByteArray() << QByteArray();
}

void TestWrittenMembers::readsTheAskedMembers()
{
    QFETCH(QByteArray, object);
    QFETCH(QByteArray, username);
    QFETCH(QByteArray, inf);
    QFETCH(QByteArray, password);
    const std::string text = str(object);
    Texts texts;
    read(text, texts);
    QCOMPARE(bytes(texts.texts[0]), username);
    QCOMPARE(bytes(texts.texts[1]), inf);
    QCOMPARE(bytes(texts.texts[2]), password);
    // A text without escapes is found as it is, not decoded.
    for (const MemberText &found : texts.found)
        if (!found.escaped)
            QCOMPARE(bytes(text_of(found)), bytes(found.bytes));
        else
            QVERIFY(found.bytes.find('\\') != std::string_view::npos);
}

void TestWrittenMembers::findsAskedNamesOfEveryLength()
{
    // Beside the asked name, names that differ from it in their first or last byte only, or
    // hold it whole and one byte more.
    const std::string letters = "abcdefghijklmnopq";
    for (std::size_t n = 1; n <= letters.size(); ++n) {
        const std::string name = letters.substr(0, n);
        const std::string object = R"({")" + name.substr(0, n - 1) + R"(Z": 1, "Z)" + name.substr(1) + R"(": 2, ")"
            + name + R"(Z": 3, ")" + name + R"(": 4, "": 5})";
        const std::string_view asked[] = {name, "", "absent"};
        std::array<MemberText, 3> found;
        find_written_members(object, asked, found);
        QCOMPARE(bytes(found[0].bytes), QByteArray("4"));
        QCOMPARE(bytes(found[1].bytes), QByteArray("5"));
        QCOMPARE(bytes(found[2].bytes), QByteArray());
    }
}

void TestWrittenMembers::findsEveryEndAndEscapeWhereverItFalls()
{
    // Every length across several blocks of sixteen bytes, so that each end, quote and
    // escape falls at every place in a block and on its edges.
    for (std::size_t n = 0; n <= 50; ++n) {
        const std::string run(n, 'x');
        const std::string digits(n + 1, '7');
        const std::string object = R"({"username": ")" + run + R"(", "inf": ")" + run + R"(\u00e9\"\\y\ud83d\ude00)"
            + run + R"(", "keys": )" + digits + R"(, "password": )" + digits + "}";
        Texts texts;
        read(object, texts);
        QCOMPARE(bytes(texts.texts[0]), bytes(run));
        QCOMPARE(bytes(texts.texts[1]), bytes(run + utf8(u8"é\"\\y😀") + run));
        QCOMPARE(bytes(texts.texts[2]), bytes(digits));

        // A plain run after an escape, and an escaped quote just before the closing one.
        const std::string second = R"({"inf": "\t)" + run + R"(\"", "username": ")" + run + R"(\\"})";
        read(second, texts);
        QCOMPARE(bytes(texts.texts[1]), bytes("\t" + run + "\""));
        QCOMPARE(bytes(texts.texts[0]), bytes(run + "\\"));
    }
    // A long plain run, and a long run of escapes.
    const std::string longRun(100'000, 'a');
    std::string escapes;
    std::string decoded;
    for (int i = 0; i < 10'000; ++i) {
        escapes += R"(\u5bc6)";
        decoded += utf8(u8"密");
    }
    const std::string object = R"({"username": ")" + longRun + R"(", "inf": ")" + escapes + R"("})";
    Texts texts;
    read(object, texts);
    QCOMPARE(bytes(texts.texts[0]), bytes(longRun));
    QCOMPARE(bytes(texts.texts[1]), bytes(decoded));
}

void TestWrittenMembers::givesBackTheTextsTheWriterWrote()
{
    // Texts of every kind of character, of every length up to a few blocks, through the
    // store's own writer and back. A fixed seed: a failure repeats.
    QRandomGenerator random(20261215);
    const auto character = [&random]() -> char32_t {
        switch (random.bounded(6)) {
        case 0:
            return char32_t(random.bounded(0x20)); // control characters
        case 1:
            return random.bounded(2) ? U'"' : U'\\';
        case 2:
            return char32_t(random.bounded(0x20, 0x7F));
        case 3:
            return char32_t(random.bounded(0x80, 0x800));
        case 4: {
            const char32_t c = char32_t(random.bounded(0x800, 0x10000));
            return c >= 0xD800 && c <= 0xDFFF ? U'\uFFFD' : c;
        }
        default:
            return char32_t(random.bounded(0x10000, 0x110000));
        }
    };
    const auto text = [&] {
        std::u32string characters(std::size_t(random.bounded(60)), U' ');
        for (char32_t &c : characters)
            c = character();
        return QString::fromUcs4(characters.data(), qsizetype(characters.size())).toStdString();
    };
    for (int record = 0; record < 3000; ++record) {
        const std::string username = text();
        const std::string remark = text();
        const std::string password = std::to_string(random.generate64());
        const std::string object = written({{"keys", JsonValue::number("12345678901234567890")},
                                            {"username", JsonValue::string(username)},
                                            {"password", JsonValue::number(password)},
                                            {"inf", JsonValue::string(remark)},
                                            {"extra", JsonValue::string(text())}});
        Texts texts;
        read(object, texts);
        QCOMPARE(bytes(texts.texts[0]), bytes(username));
        QCOMPARE(bytes(texts.texts[1]), bytes(remark));
        QCOMPARE(bytes(texts.texts[2]), bytes(password));
    }
}

void TestWrittenMembers::neverReadsOutsideACutRecord()
{
    // Bytes in no form at all, a record cut anywhere: every member found lies within the
    // bytes, and its decoding reads nothing outside them (a memory checker sees any read
    // outside them, as each cut is a block of its own).
    const std::string record
        = R"({"username": "a\"b\\", "inf": "\u6821\ud83d\ude00\n", "password": 1234567890123456789012, "x": [{"y": "]"}]})";
    for (std::size_t length = 0; length <= record.size(); ++length) {
        const auto block = std::make_unique<char[]>(length);
        std::copy_n(record.data(), length, block.get());
        const std::string_view cut(block.get(), length);
        Texts texts;
        read(cut, texts);
        for (std::size_t i = 0; i < kNames.size(); ++i) {
            const std::string_view found = texts.found[i].bytes;
            QVERIFY2(found.empty()
                         || (found.data() >= cut.data() && found.data() + found.size() <= cut.data() + cut.size()),
                     qPrintable(QStringLiteral("cut at %1, member %2").arg(length).arg(i)));
        }
    }
}

// A long escaped cell is shown decoded only as far as the list shows it: the first
// characters whole, a surrogate pair as one, never half an escape.
void TestWrittenMembers::decodesAsManyCharactersAsAsked_data()
{
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<int>("most");
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("none asked") << QByteArray(R"(ab\u5bc6)") << 0 << QByteArray();
    QTest::newRow("within a plain run") << QByteArray(R"(abc\u5bc6)") << 2 << QByteArray("ab");
    QTest::newRow("a plain run whole") << QByteArray(R"(abc\u5bc6)") << 3 << QByteArray("abc");
    QTest::newRow("an escape after a plain run") << QByteArray(R"(abc\u5bc6d)") << 4 << bytes(utf8(u8"abc密"));
    QTest::newRow("short escapes") << QByteArray(R"(\n\t\"x)") << 2 << QByteArray("\n\t");
    QTest::newRow("a surrogate pair as one character")
        << QByteArray(R"(\ud83d\ude00\u5bc6)") << 1 << bytes(utf8(u8"😀"));
    QTest::newRow("more asked than there are") << QByteArray(R"(a\u5bc6\ud83d\ude00)") << 10 << bytes(utf8(u8"a密😀"));
    QTest::newRow("every character asked") << QByteArray(R"(a\u5bc6\ud83d\ude00)") << 3 << bytes(utf8(u8"a密😀"));
}

void TestWrittenMembers::decodesAsManyCharactersAsAsked()
{
    QFETCH(QByteArray, written);
    QFETCH(int, most);
    QFETCH(QByteArray, text);
    QCOMPARE(bytes(decode_written_string(str(written), std::size_t(most))), text);
}

QTEST_GUILESS_MAIN(TestWrittenMembers)
#include "tst_written_members.moc"
