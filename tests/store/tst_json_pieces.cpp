// Reading a text that arrives in pieces, as a large store is read from its file: every way
// of cutting the text must give what reading it whole gives, the same elements, the same
// member texts and the same error messages.

#include "store/checked_reading.h"
#include "store/json/json_reader.h"
#include "store/json/json_writer.h"
#include "store/records/record.h"
#include "store_test_support.h"

#include <QtTest>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

using namespace quillock;
using namespace quillock::testing;

namespace {

// Cuts a text into pieces of `size` bytes (the last one shorter), counts how often it is
// read again from the start and how far the reading went after that.
class Pieces {
public:
    // With `again`, the text read again from the start is that one: a file changed in between.
    Pieces(std::string text, std::size_t size, std::optional<std::string> again = std::nullopt)
        : text_(std::move(text))
        , size_(size)
        , again_(std::move(again))
    {
    }

    // With `intoBuffers`, the reader may also have each piece copied into a buffer of its
    // own, as a file is read.
    JsonPieces source(bool intoBuffers = false)
    {
        JsonPieces pieces{"kernwl.ini", [this] { return nextPiece(size_); },
                          [this] {
                              ++restarts_;
                              offset_ = 0;
                              if (again_)
                                  text_ = *again_;
                          }};
        if (intoBuffers) {
            pieces.nextInto = [this](char *buffer, std::size_t size) {
                const std::string_view piece = nextPiece(std::min(size, size_));
                std::copy(piece.begin(), piece.end(), buffer);
                return piece.size();
            };
        }
        return pieces;
    }
    // The same, readable at any offset too, as a file is (from two threads at once),
    // remembering which threads read it so.
    JsonPieces sourceReadAt()
    {
        JsonPieces pieces = source(true);
        pieces.readAt = [this](std::uint64_t offset, char *buffer, std::size_t size) {
            const std::lock_guard lock(mutex_);
            const std::string_view piece
                = std::string_view(text_).substr(std::min<std::size_t>(offset, text_.size()), std::min(size, size_));
            std::copy(piece.begin(), piece.end(), buffer);
            if (!piece.empty()
                && std::find(readers_.begin(), readers_.end(), std::this_thread::get_id()) == readers_.end())
                readers_.push_back(std::this_thread::get_id());
            return piece.size();
        };
        pieces.size = [this] { return std::uint64_t(text_.size()); };
        return pieces;
    }
    // Whether the text was read in parts at once, by more than one thread.
    bool readInParts() const { return readers_.size() > 1; }
    int restarts() const { return restarts_; }
    // How far the text was read; after a restart, how far it was read again.
    std::size_t readUpTo() const { return offset_; }

private:
    std::string_view nextPiece(std::size_t size)
    {
        const std::string_view piece = std::string_view(text_).substr(std::min(offset_, text_.size()), size);
        offset_ += piece.size();
        return piece;
    }

    std::string text_;
    std::size_t size_;
    std::mutex mutex_;
    std::vector<std::thread::id> readers_;
    std::optional<std::string> again_;
    std::size_t offset_ = 0;
    int restarts_ = 0;
};

// Sizes that cut through every escape, multi-byte character, number and name.
const std::size_t kPieceSizes[] = {1, 2, 3, 5, 7, 64, 1 << 20};

struct Elements {
    bool isArray = false;
    QStringList texts; // each element in the written text form
};

// The oracle: the text read whole by parse_json, its elements taken from the array.
Elements whole_elements(const std::string &text)
{
    Elements out;
    const JsonValue value = parse_json(text, "kernwl.ini");
    const JsonArray *elements = value.asArray();
    out.isArray = elements != nullptr;
    if (elements) {
        for (const JsonValue &e : *elements)
            out.texts << QString::fromStdString(store_json_text(e));
    }
    return out;
}

Elements piece_elements(Pieces &pieces)
{
    Elements out;
    out.isArray = parse_json_elements(
        pieces.source(), [&out](JsonValue &&e) { out.texts << QString::fromStdString(store_json_text(e)); });
    return out;
}

constexpr std::string_view kNames[] = {member::username, member::inf, member::password};

// What the list shows of each record read whole: its cells, one string per record.
QStringList cells_of_whole_records(const std::string &text)
{
    QStringList rows;
    const JsonValue value = parse_json(text, "kernwl.ini");
    const JsonArray *elements = value.asArray();
    if (!elements)
        return rows;
    for (const JsonValue &element : *elements) {
        if (const Record *record = element.asObject()) {
            QStringList cells;
            for (std::string_view name : kNames)
                cells << QString::fromStdString(member_text(*record, name));
            rows << cells.join(QChar(u'|'));
        }
    }
    return rows;
}

} // namespace

class TestJsonPieces : public QObject {
    Q_OBJECT

private slots:
    void givesTheElementsOfTheWholeText_data();
    void givesTheElementsOfTheWholeText();
    void reportsFaultsAsForTheWholeText_data();
    void reportsFaultsAsForTheWholeText();
    void namingAFaultReadsLittleMoreOfTheText();
    void memberTextsAreTheCellsOfTheWholeRecords_data();
    void memberTextsAreTheCellsOfTheWholeRecords();
    void memberTextsReportFaultsAsForTheWholeText();
    void elementTextsTellTheWrittenForm_data();
    void elementTextsTellTheWrittenForm();
    void elementTextsOfOtherTopLevels();
    void elementTextsStopWhenTheirUserFails();
    void elementTextsComeOnlyFromCheckedBytes();
    void elementTextsTakeTheParsersVerdictOnARefusal();
    void readingInPartsIsReadingInOne_data();
    void readingInPartsIsReadingInOne();
    void aLargeTextIsReadInPartsAtElements();
};

void TestJsonPieces::givesTheElementsOfTheWholeText_data()
{
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("records") << bytes(
        R"([{"keys": 123456789012345678901234567890, "username": "a@b.cn", "password": 98765432109876543210, "inf": "\u5907\u6ce8"}, {"username": "x"}])");
    QTest::newRow("raw UTF-8 and a surrogate pair") << bytes("[\"密码\", \"\\ud83d\\ude00\", \"😀\"]");
    QTest::newRow("every escape") << QByteArray(R"(["\"\\\/\b\f\n\r\t\u0000\u00e9"])");
    QTest::newRow("long number") << QByteArray("[" + QByteArray(400, '7') + ", -1.5e+300, 0]");
    QTest::newRow("nested values") << QByteArray(R"([[1, [2, {"a": [true, false, null]}]], {"": {}}])");
    QTest::newRow("duplicate names") << QByteArray(R"([{"a": 1, "b": 2, "a": [3]}])");
    QTest::newRow("white space everywhere") << QByteArray(" \n\t[ 1 ,\r\n 2 ] \n\n  ");
    QTest::newRow("empty array") << QByteArray("[]");
    QTest::newRow("top level an object") << QByteArray(R"({"a": [1, 2]})");
    QTest::newRow("top level a number") << QByteArray("12345678901234567890123");
    QTest::newRow("top level a string") << QByteArray(R"("text")");
}

void TestJsonPieces::givesTheElementsOfTheWholeText()
{
    QFETCH(QByteArray, text);
    const Elements expected = whole_elements(str(text));
    for (const std::size_t size : kPieceSizes) {
        Pieces pieces(str(text), size);
        const Elements got = piece_elements(pieces);
        QVERIFY2(got.isArray == expected.isArray, qPrintable(QStringLiteral("pieces of %1").arg(size)));
        QCOMPARE(got.texts, expected.texts);
        QCOMPARE(pieces.restarts(), 0); // a sound text is read once
    }
}

void TestJsonPieces::reportsFaultsAsForTheWholeText_data()
{
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("empty") << QByteArray();
    QTest::newRow("only white space") << QByteArray("  \n");
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF[]");
    QTest::newRow("syntax error") << QByteArray("[1, 2,, 3]");
    QTest::newRow("unterminated array") << QByteArray("[1, 2");
    QTest::newRow("unterminated string") << QByteArray(R"(["abc)");
    QTest::newRow("content after the value") << QByteArray("[1]  x");
    QTest::newRow("second value far after the first") << QByteArray("[1]" + QByteArray(100, ' ') + "[2]");
    QTest::newRow("cut-off UTF-8 sequence") << QByteArray("[\"ab\xE6\xB3\"]");
    QTest::newRow("bad byte after good text") << QByteArray("[\"ok\", \"\xE6\xB3\xA8\", \"\xF0\x9F\x98\"]");
    QTest::newRow("bad escape") << QByteArray(R"(["\x41"])");
    QTest::newRow("lone surrogate escape") << QByteArray(R"(["\ud800x"])");
    QTest::newRow("number cut off") << QByteArray("[1.]");
    QTest::newRow("too deep") << QByteArray(1001, '[');
    // Faults that a parser fed in pieces reports a few bytes later than a whole text, or as
    // another fault, when the pieces cut through them.
    QTest::newRow("literal cut short") << QByteArray("[tru]");
    QTest::newRow("literal cut short, then white space") << QByteArray("[fals ]");
    QTest::newRow("high surrogate escape, then another escape") << QByteArray(R"(["\ud800\u0041"])");
    QTest::newRow("lead byte, then an ASCII byte") << QByteArray("[\"\xC3\x28\"]");
    QTest::newRow("four-byte character cut short") << QByteArray("[\"\xF0\x9F\x98\"]");
    // The parser names this one differently when few bytes follow the fault.
    QTest::newRow("bad bytes where an escape's digits belong")
        << QByteArray("\"a$\\r\\t\\u" + QByteArray(36, '\xFF') + "007f\"}");
    // The same far into a text, where the fault is named from the bytes around it.
    const QByteArray records
        = QByteArray(R"({"keys": 123, "username": "a", "password": 456, "inf": "b"}, )").repeated(40);
    QTest::newRow("literal cut short, far in") << QByteArray("[" + records + "tru]");
    QTest::newRow("cut-off character, far in") << QByteArray("[" + records + "\"\xF0\x9F\x98\"]");
    QTest::newRow("surrogate pair fault, far in") << QByteArray("[" + records + R"("\ud800\u0041"])");
    QTest::newRow("content after the value, far in") << QByteArray("[" + records + "1]" + QByteArray(300, ' ') + "x");
    QTest::newRow("byte-order mark, long text") << QByteArray("\xEF\xBB\xBF[" + records + "1]");
}

void TestJsonPieces::reportsFaultsAsForTheWholeText()
{
    QFETCH(QByteArray, text);
    const auto expected = errorOf([&] { whole_elements(str(text)); });
    QVERIFY2(expected, "the whole text was accepted");
    for (const std::size_t size : kPieceSizes) {
        Pieces pieces(str(text), size);
        const auto error = errorOf([&] { piece_elements(pieces); });
        QVERIFY2(error, qPrintable(QStringLiteral("accepted in pieces of %1").arg(size)));
        QCOMPARE(*error, *expected);
        QVERIFY(pieces.restarts() <= 1);
    }
}

// Naming a fault reads the text again only up to a little past it, so that a broken store
// costs no more memory than a sound one and an endless one cannot hold the window.
void TestJsonPieces::namingAFaultReadsLittleMoreOfTheText()
{
    // Appended, not "[" + a std::string, which GCC 12 at -O3 takes for an overlapping copy of
    // 2^63 bytes (a false -Wrestrict).
    std::string head = "[";
    head += str(QByteArray("\"filler\", ").repeated(100)) + "tru, ";
    const std::string text = head + std::string(10'000'000, ' ') + "1]";
    constexpr std::size_t kPiece = 4096;
    Pieces pieces(text, kPiece);
    const auto error = errorOf([&] { piece_elements(pieces); });
    QVERIFY(error);
    QCOMPARE(*error, QStringLiteral("kernwl.ini: not valid JSON at byte %1 (syntax error)").arg(head.size() - 5));
    QCOMPARE(pieces.restarts(), 1);
    QVERIFY2(pieces.readUpTo() <= 2 * kPiece,
             qPrintable(QStringLiteral("read again up to byte %1").arg(pieces.readUpTo())));
}

void TestJsonPieces::memberTextsAreTheCellsOfTheWholeRecords_data()
{
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("records as written") << bytes(
        R"([{"keys": 1234567890123, "username": "a@b.cn", "password": 9876543210987, "inf": "\u5907\u6ce8"}, {"keys": 1, "username": "\u5f20\u4e09", "password": 2, "inf": ""}])");
    QTest::newRow("missing members") << QByteArray(R"([{"username": "only"}, {}, {"inf": "r"}])");
    QTest::newRow("members in another order") << QByteArray(R"([{"inf": "r", "password": 5, "username": "u"}])");
    QTest::newRow("names written as escapes")
        << QByteArray(R"([{"user\u006eame": "u", "\u0069nf": "r", "pass\u0077ord": 7}])");
    QTest::newRow("a name given twice, the last wins")
        << QByteArray(R"([{"username": "first", "inf": [1], "username": "last", "inf": "plain"}])");
    QTest::newRow("a scalar replaced by a structure")
        << QByteArray(R"([{"inf": "plain", "inf": {"b": [1, 2], "a": null}}])");
    QTest::newRow("values of other kinds") << QByteArray(
        R"([{"username": 12.50, "inf": true, "password": null}, {"username": false, "inf": -0, "password": 1e400}])");
    QTest::newRow("structured values written out")
        << bytes(R"([{"username": ["a", {"k": "密"}], "inf": {"x": {}}, "password": []}])");
    QTest::newRow("same names deeper down are not members")
        << QByteArray(R"([{"x": {"username": "deep", "inf": ["no"]}, "username": "top", "y": [{"password": 1}]}])");
    QTest::newRow("elements that are not records")
        << QByteArray(R"([1, "username", [{"username": "in an array"}], null, {"username": "record"}])");
    QTest::newRow("empty store") << QByteArray("[]");
    QTest::newRow("structured values as written")
        << QByteArray(R"([{"username": ["a", {"k": "\u5bc6"}], "inf": {"x": {}, "y": [1, "]}"]}, "password": []}])");
    QTest::newRow("every short escape, as written")
        << QByteArray(R"([{"username": "\b\f\n\r\t\"\\", "inf": "\u001f\u007f\u00e9\u20ac", "password": -1.5e3}])");
    QTest::newRow("members beside and between the named ones")
        << QByteArray(R"([{"a": "}", "username": "u", "b": {"username": "deep"}, "inf": "r", "c": null}])");
    QTest::newRow("escapes in the values")
        << QByteArray(R"([{"username": "a\"b\\c\n", "inf": "\ud83d\ude00", "password": "\u0000"}])");
}

void TestJsonPieces::memberTextsAreTheCellsOfTheWholeRecords()
{
    QFETCH(QByteArray, text);
    const QStringList expected = cells_of_whole_records(str(text));
    for (const bool intoBuffers : {false, true}) {
        for (const std::size_t size : kPieceSizes) {
            Pieces pieces(str(text), size);
            QStringList rows;
            const bool isArray
                = parse_json_member_texts(pieces.source(intoBuffers), kNames, [&rows](MemberTexts texts) {
                      QStringList cells;
                      for (const MemberText &cell : texts) {
                          const std::string text = text_of(cell);
                          cells << QString::fromUtf8(text.data(), qsizetype(text.size()));
                      }
                      rows << cells.join(QChar(u'|'));
                  });
            QVERIFY(isArray);
            QCOMPARE(rows, expected);
        }
    }
}

void TestJsonPieces::memberTextsReportFaultsAsForTheWholeText()
{
    struct Case {
        const char *text;
        bool isArray;
    };
    const std::string bad = "[{\"username\": \"a\"}, {\"username\": \"\xC3\x28\"}]";
    const auto expected = errorOf([&] { whole_elements(bad); });
    QVERIFY(expected);
    Pieces pieces(bad, 3);
    const auto error = errorOf([&] { parse_json_member_texts(pieces.source(), kNames, [](MemberTexts) {}); });
    QVERIFY2(error, "the text was accepted");
    QCOMPARE(*error, *expected);

    for (const Case c : {Case{R"({"username": "u"})", false}, Case{"\"[]\"", false}, Case{"[{}]", true}}) {
        Pieces other(c.text, 2);
        int records = 0;
        QCOMPARE(parse_json_member_texts(other.source(), kNames, [&records](MemberTexts) { ++records; }), c.isArray);
        QCOMPARE(records, c.isArray ? 1 : 0);
    }
}

void TestJsonPieces::elementTextsTellTheWrittenForm_data()
{
    QTest::addColumn<QByteArray>("element");
    QTest::addColumn<bool>("inWrittenForm");

    QTest::newRow("record as written") << QByteArray(
        R"({"keys": 123456789012345678901234567890, "username": "a@b.cn", "password": 98765, "inf": "\u5907\u6ce8"})")
                                       << true;
    QTest::newRow("empty object") << QByteArray("{}") << true;
    QTest::newRow("nested values as written")
        << QByteArray(R"({"a": [1, [], {"b": null}], "c": {"a": true}, "d": false})") << true;
    QTest::newRow("same name in sibling objects") << QByteArray(R"([{"x": 1}, {"x": 2}])") << true;
    QTest::newRow("scalars: number") << QByteArray("0") << true;
    QTest::newRow("scalars: string") << QByteArray(R"("text")") << true;
    QTest::newRow("scalars: literal") << QByteArray("null") << true;
    QTest::newRow("short escapes") << QByteArray(R"("\"\\\b\f\n\r\t")") << true;
    QTest::newRow("escaped control character and DEL") << QByteArray(R"("\u0000\u001f\u007f")") << true;
    QTest::newRow("surrogate pair in lowercase") << QByteArray(R"("\ud83d\ude00")") << true;
    QTest::newRow("negative number") << QByteArray("[-1]") << true;
    QTest::newRow("fraction") << QByteArray(R"({"keys": 1.5})") << true;
    QTest::newRow("exponent") << QByteArray("[1e3, 2E3]") << true;
    QTest::newRow("literals beside numbers") << QByteArray("[true, false, 5]") << true;

    QTest::newRow("space before a colon") << QByteArray(R"({"a" : 1})") << false;
    QTest::newRow("no space after a comma") << QByteArray(R"({"a": 1,"b": 2})") << false;
    QTest::newRow("two spaces after a colon") << QByteArray(R"({"a":  1})") << false;
    QTest::newRow("space inside empty braces") << QByteArray("{ }") << false;
    QTest::newRow("line break inside") << QByteArray("[1,\n 2]") << false;
    QTest::newRow("tab after a comma") << QByteArray("[1,\t2]") << false;
    QTest::newRow("raw UTF-8") << bytes(R"("zoë")") << false;
    QTest::newRow("raw DEL") << QByteArray("\"\x7F\"") << false;
    QTest::newRow("escaped slash") << QByteArray(R"("a\/b")") << false;
    QTest::newRow("escaped printable ASCII") << QByteArray(R"("\u0041")") << false;
    QTest::newRow("escaped quote") << QByteArray(R"("\u0022")") << false;
    QTest::newRow("line feed as \\u escape") << QByteArray(R"("\u000a")") << false;
    QTest::newRow("uppercase hex digits") << QByteArray(R"("\u00E9")") << false;
    QTest::newRow("escape in a member name") << QByteArray(R"({"us\u0065r": 1})") << false;
    QTest::newRow("duplicate names") << QByteArray(R"({"a": 1, "b": 2, "a": 3})") << false;
    QTest::newRow("duplicate names deeper down") << QByteArray(R"([{"a": {"x": 1, "x": 2}}])") << false;
    QTest::newRow("duplicate among many names")
        << QByteArray(R"({"a0": 0, "a1": 1, "a2": 2, "a3": 3, "a4": 4, "a5": 5, "a6": 6, "a7": 7, "a8": 8, )"
                      R"("a9": 9, "b0": 0, "b1": 1, "b2": 2, "b3": 3, "b4": 4, "b5": 5, "b6": 6, "a3": 7})")
        << false;
    // Bytes the writer would not write with more than 16 bytes of the string after them,
    // where whole runs of escapes and of plain bytes are taken in one go.
    QTest::newRow("long string as written")
        << QByteArray(R"("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\u5907\u6ce8\ud83d\ude00 bbbbbbbbbbbbbbbbbbbbbbbb")")
        << true;
    QTest::newRow("raw DEL after a long run")
        << QByteArray("\"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\x7f bbbbbbbbbbbbbbbbbbbbbbbb\"") << false;
    QTest::newRow("raw UTF-8 after a long run")
        << bytes("\"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaë bbbbbbbbbbbbbbbbbbbbbbbb\"") << false;
    QTest::newRow("escaped slash amid a long string")
        << QByteArray(R"("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\/bbbbbbbbbbbbbbbbbbbbbbbb")") << false;
    QTest::newRow("uppercase hex amid a run of escapes")
        << QByteArray(R"("\u5907\u00E9\u6ce8\u6ce8 bbbbbbbbbbbbbbbbbbbbbbbb")") << false;
    QTest::newRow("uppercase low surrogate amid a run of escapes")
        << QByteArray(R"("\u5907\ud83d\uDE00\u6ce8 bbbbbbbbbbbbbbbbbbbbbbbb")") << false;
    QTest::newRow("escaped printable ASCII amid a run of escapes")
        << QByteArray(R"("\u5907\u0041\u6ce8\u6ce8 bbbbbbbbbbbbbbbbbbbbbbbb")") << false;
    QTest::newRow("space before a long member name")
        << QByteArray(R"({"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa": 1, "b":  2})") << false;
    QTest::newRow("duplicate long names") << QByteArray(
        R"({"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa": 1, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa": 2})")
                                          << false;
    QTest::newRow("many names, none twice")
        << QByteArray(R"({"a0": 0, "a1": 1, "a2": 2, "a3": 3, "a4": 4, "a5": 5, "a6": 6, "a7": 7, "a8": 8, )"
                      R"("a9": 9, "b0": 0, "b1": 1, "b2": 2, "b3": 3, "b4": 4, "b5": 5, "b6": 6, "b7": 7})")
        << true;
}

// Each element is found, with its own bytes and nothing around them, however the array
// around it is spaced and however its text is cut.
void TestJsonPieces::elementTextsTellTheWrittenForm()
{
    QFETCH(QByteArray, element);
    QFETCH(bool, inWrittenForm);

    // The element's bytes agree with what the writer makes of its value.
    const std::string written = store_json_text(parse_json(str(element), "element"));
    QCOMPARE(written == str(element), inWrittenForm);

    const std::string text = str(" [" + element + " ,\n" + element + ", " + element + "]\n");
    for (const bool intoBuffers : {false, true}) {
        for (const std::size_t size : kPieceSizes) {
            Pieces pieces(text, size);
            int found = 0;
            const bool isArray = parse_json_element_texts(pieces.source(intoBuffers), [&](const ElementText &e) {
                ++found;
                QCOMPARE(bytes(e.bytes), element);
                QCOMPARE(e.inWrittenForm, inWrittenForm);
            });
            QVERIFY(isArray);
            QVERIFY2(found == 3, qPrintable(QStringLiteral("%1 elements in pieces of %2").arg(found).arg(size)));
        }
    }
}

void TestJsonPieces::elementTextsOfOtherTopLevels()
{
    struct Case {
        const char *text;
        bool isArray;
    };
    for (const Case c : {Case{R"({"a": [1, 2]})", false}, Case{R"("[1]")", false}, Case{"  7 ", false},
                         Case{"[]", true}, Case{" [ ] ", true}}) {
        Pieces pieces(c.text, 2);
        int found = 0;
        QCOMPARE(parse_json_element_texts(pieces.source(), [&found](const ElementText &) { ++found; }), c.isArray);
        QCOMPARE(found, 0);
    }
    // Faults are named as for the whole text.
    const std::string bad = "[{\"username\": \"a\"}, {\"username\": \"\xC3\x28\"}]";
    const auto expected = errorOf([&] { whole_elements(bad); });
    QVERIFY(expected);
    Pieces pieces(bad, 3);
    QCOMPARE(errorOf([&] { parse_json_element_texts(pieces.source(), [](const ElementText &) {}); }), expected);
}

// The text is checked in a thread of its own, ahead of the elements' user: when the user
// fails, the failure is what the caller sees, and the reading stops soon after.
void TestJsonPieces::elementTextsStopWhenTheirUserFails()
{
    struct UserFailed { };
    std::string text = "[";
    for (int i = 0; i < 100'000; ++i)
        text += R"({"username": "u", "inf": "r"}, )";
    text += "1]";
    Pieces pieces(text, 64);
    int seen = 0;
    QVERIFY_THROWS_EXCEPTION(UserFailed, parse_json_element_texts(pieces.source(), [&seen](const ElementText &) {
                                 if (++seen == 3)
                                     throw UserFailed();
                             }));
    QCOMPARE(seen, 3);
    QVERIFY2(pieces.readUpTo() < 64 * 100,
             qPrintable(QStringLiteral("read on to byte %1 of %2").arg(pieces.readUpTo()).arg(text.size())));
}

// A fault far into the text is thrown after every element that ends before the fault was
// handed over, those in the fault's own piece included, and neither the element that holds
// the fault nor any after it: an element goes over only once its last byte is checked.
void TestJsonPieces::elementTextsComeOnlyFromCheckedBytes()
{
    const std::string good = R"({"username": "u"}, )";
    constexpr std::size_t kGood = 1000;
    std::string text = "[";
    for (std::size_t i = 0; i < kGood; ++i)
        text += good;
    text += R"({"username": "\x41"}, {"username": "v"}])";
    const auto expected = errorOf([&] { whole_elements(text); });
    QCOMPARE(expected, QStringLiteral("kernwl.ini: not valid JSON at byte 19016 (syntax error)"));

    // The fault lies well inside its piece, after elements that end in the same piece.
    constexpr std::size_t kPiece = 4096;
    QVERIFY(19016 % kPiece > 3 * good.size());
    Pieces pieces(text, kPiece);
    std::size_t seen = 0;
    const auto error = errorOf([&] {
        parse_json_element_texts(pieces.source(), [&](const ElementText &e) {
            QCOMPARE(bytes(e.bytes), bytes(R"({"username": "u"})"));
            ++seen;
        });
    });
    QCOMPARE(error, expected);
    QCOMPARE(seen, kGood);
}

// A text the validator refuses is read again by the parser, whose verdict holds: here the
// text is mended between the two readings, and the elements are those of the mended text.
void TestJsonPieces::elementTextsTakeTheParsersVerdictOnARefusal()
{
    Pieces pieces("[1, 2, x]", 3, "[1, 2, 3]");
    QStringList elements;
    const auto error = errorOf([&] {
        QVERIFY(parse_json_element_texts(pieces.source(), [&elements](const ElementText &e) {
            elements << QString::fromUtf8(e.bytes.data(), qsizetype(e.bytes.size()));
        }));
    });
    QCOMPARE(error, std::nullopt);
    QCOMPARE(elements, QStringList({"1", "2", "3"}));

    // A reading that wants only the marked elements counts those it dropped as passed.
    Pieces markedOnly("[1, 2, x]", 3, "[1, 2, 3]");
    elements.clear();
    QVERIFY(parse_json_element_texts(
        markedOnly.source(),
        [&elements](const ElementText &e) { elements << QString::fromUtf8(e.bytes.data(), qsizetype(e.bytes.size())); },
        [](const ElementText &e) { return e.bytes != "1"; }, Checking::InOneThread, Unmarked::Dropped));
    QCOMPARE(elements, QStringList({"2", "3"}));

    // And a fault is named from the text as it is read again.
    Pieces broken("[1, 2, x]", 3, "[1, 2, 3, y]");
    QCOMPARE(errorOf([&] { parse_json_element_texts(broken.source(), [](const ElementText &) {}); }),
             QStringLiteral("kernwl.ini: not valid JSON at byte 10 (syntax error)"));
}

QTEST_APPLESS_MAIN(TestJsonPieces)
// What a reading of a text's elements gave: its elements and whether each is in the
// written form, and its result or the fault it threw.
struct ElementReading {
    QStringList elements;
    std::optional<bool> isArray;
    std::optional<QString> fault;
    bool operator==(const ElementReading &) const = default;
};

// The mark the readings below ask for: whether an element holds a "1" (which the tests'
// texts have in some elements and not in others). Each element handed over must carry it.
const ElementMark kHoldsAOne = [](const ElementText &e) { return e.bytes.find('1') != std::string_view::npos; };

template <class Read>
ElementReading element_reading(Read read)
{
    ElementReading out;
    out.fault = errorOf([&] {
        out.isArray = read([&out](const ElementText &e) {
            out.elements << QString::fromUtf8(e.bytes.data(), qsizetype(e.bytes.size()))
                    + (e.inWrittenForm ? QStringLiteral(" (written)") : QString())
                    + (e.marked != kHoldsAOne(e) ? QStringLiteral(" (marked wrongly)") : QString());
        });
    });
    return out;
}

QString describe(const ElementReading &reading)
{
    const QString result = reading.fault ? *reading.fault
        : reading.isArray                ? QStringLiteral("array")
                                         : QStringLiteral("not an array");
    return reading.elements.join(QStringLiteral(" | ")) + QStringLiteral(" -> ") + result;
}

void TestJsonPieces::readingInPartsIsReadingInOne_data()
{
    QTest::addColumn<QByteArray>("text");

    const QByteArray record = R"({"keys": 12, "username": "a@b.example", "password": 34, "inf": "\u5907\u6ce8"})";
    QTest::newRow("records as written") << "[" + record + ", " + record + ", " + record + ", " + record + "]";
    // Braces, commas and quotes inside strings look like the place between two elements.
    QTest::newRow("element spelling inside strings")
        << QByteArray(R"([{"inf": "}, {\"a\": 1}, {"}, {"inf": "x}, {"}, {"username": "}, {\"u\": 2"}, {}])");
    // Numbers whose verdict depends on how much text follows them, next to every cut.
    QTest::newRow("long numbers") << QByteArray(
        "[{\"n\": 12345678901234567890.123456789012345678901e5}, {\"n\": -0.5e-400}, "
        "{\"n\": 98765432109876543210987654321}, {\"n\": 1e99999999999}, {\"n\": 7}]");
    QTest::newRow("hand-edited") << QByteArray(
        "\n[ {\"a\" : [ {\"b\": 1}, {\"c\": [[{}], {}]} ] } ,{\"d\":true}, 5, \"s\", [{}, {}],\n{} ]\n");
    QTest::newRow("not an array") << QByteArray(R"({"list": [{"a": 1}, {"a": 2}, {"a": 3}], "more": [{}, {}]})");
    // Broken texts whose end, read as the rest of an array, would be sound.
    QTest::newRow("object closed as an array") << QByteArray(R"({"x": {"a": 1}, "y": 2])");
    QTest::newRow("string cut short") << QByteArray(R"(["{}, ", "])");
    QTest::newRow("inside a deeper array") << QByteArray(R"([[{"a": 1}, {"b": 2}], {"c": 3}])");
    QTest::newRow("fault after the middle")
        << "[" + record + ", " + record + ", " + record + ", {\"username\": tru}, " + record + "]";
    QTest::newRow("fault before the middle") << "[" + record + ", {\"a\": 01}, " + record + ", " + record + "]";
    QTest::newRow("comma before the end") << "[" + record + ", " + record + ", {}, ]";
    QTest::newRow("cut short") << "[" + record + ", " + record + ", {\"a\": [{}, {";
    QTest::newRow("too deep after the middle")
        << "[" + record + ", " + record + ", " + QByteArray(70, '[') + QByteArray(70, ']') + "]";
}

// However the text is cut, reading it in parts at once gives the elements, the result and
// the fault of reading it from start to end in one: cut in two at every byte, in three at
// many pairs of bytes, and in many parts of a few bytes each (where the two threads take
// turns, each reading on into a part the other has not taken, or leaving it to the other's
// run).
void TestJsonPieces::readingInPartsIsReadingInOne()
{
    QFETCH(QByteArray, text);
    // Only a part with enough text after its start is read by a validator of its own: white
    // space after the end makes room after every cut.
    text += QByteArray(200, ' ');
    Pieces whole(str(text), 7);
    const ElementReading expected = element_reading([&](const std::function<void(const ElementText &)> &sink) {
        return parse_json_element_texts(whole.source(), sink, kHoldsAOne);
    });
    QVERIFY2(!expected.elements.join(u'\n').contains(QStringLiteral("marked wrongly")), qPrintable(describe(expected)));
    // A reading that wants only the marked elements gets those of them, and the same end.
    ElementReading expectedMarked = expected;
    expectedMarked.elements = expected.elements.filter(QStringLiteral("1"));
    Pieces wholeMarked(str(text), 7);
    QCOMPARE(describe(element_reading([&](const std::function<void(const ElementText &)> &sink) {
                 return parse_json_element_texts(wholeMarked.source(), sink, kHoldsAOne, Checking::InOneThread,
                                                 Unmarked::Dropped);
             })),
             describe(expectedMarked));
    for (const std::size_t size : {std::size_t(5), std::size_t(64)}) {
        for (std::size_t cut = 1; cut < std::size_t(text.size()); ++cut) {
            Pieces pieces(str(text), size);
            const ElementReading inTwo = element_reading([&](const std::function<void(const ElementText &)> &sink) {
                return parse_json_element_texts_in_parts(pieces.sourceReadAt(), {0, cut}, sink, kHoldsAOne);
            });
            if (!(inTwo == expected))
                QFAIL(qPrintable(QStringLiteral("cut at %1 in pieces of %2: %3\ninstead of %4")
                                     .arg(cut)
                                     .arg(size)
                                     .arg(describe(inTwo), describe(expected))));
            Pieces markedPieces(str(text), size);
            const ElementReading marked = element_reading([&](const std::function<void(const ElementText &)> &sink) {
                return parse_json_element_texts_in_parts(markedPieces.sourceReadAt(), {0, cut}, sink, kHoldsAOne,
                                                         Unmarked::Dropped);
            });
            if (!(marked == expectedMarked))
                QFAIL(qPrintable(QStringLiteral("marked only, cut at %1 in pieces of %2: %3\ninstead of %4")
                                     .arg(cut)
                                     .arg(size)
                                     .arg(describe(marked), describe(expectedMarked))));
        }
    }
    const auto inParts = [&](const std::vector<std::uint64_t> &starts, Unmarked unmarked) {
        Pieces pieces(str(text), 64);
        return element_reading([&](const std::function<void(const ElementText &)> &sink) {
            return parse_json_element_texts_in_parts(pieces.sourceReadAt(), starts, sink, kHoldsAOne, unmarked);
        });
    };
    const auto where = [](const std::vector<std::uint64_t> &starts) {
        QStringList places;
        for (const std::uint64_t start : starts)
            places << QString::number(start);
        return places.join(u',');
    };
    const std::uint64_t size = std::uint64_t(text.size());
    // (A part that begins less than 128 bytes after the one before is passed over.)
    for (std::uint64_t first = 1; first < size; first += 9) {
        for (std::uint64_t second = first + 128; second < size; second += 7) {
            const ElementReading reading = inParts({0, first, second}, Unmarked::HandedOver);
            if (!(reading == expected))
                QFAIL(qPrintable(QStringLiteral("parts at %1: %2\ninstead of %3")
                                     .arg(where({0, first, second}), describe(reading), describe(expected))));
        }
    }
    for (const std::uint64_t step : {3, 11, 40}) {
        for (std::uint64_t offset = 0; offset < step; ++offset) {
            std::vector<std::uint64_t> starts{0};
            for (std::uint64_t start = offset + 1; start < size; start += step)
                starts.push_back(start);
            for (const Unmarked unmarked : {Unmarked::HandedOver, Unmarked::Dropped}) {
                const ElementReading &wanted = unmarked == Unmarked::Dropped ? expectedMarked : expected;
                const ElementReading reading = inParts(starts, unmarked);
                if (!(reading == wanted))
                    QFAIL(qPrintable(QStringLiteral("parts at %1: %2\ninstead of %3")
                                         .arg(where(starts), describe(reading), describe(wanted))));
            }
        }
    }
}

// A large store is read in parts at once, cut just before elements: the elements and faults
// are those of one reading, and a failing user stops every part. Its cells for the list are
// read in one.
void TestJsonPieces::aLargeTextIsReadInPartsAtElements()
{
    std::string text = "[";
    int records = 0;
    while (text.size() < 1'200'000)
        text += R"({"keys": 2, "username": "user)" + std::to_string(records++) + R"(", "inf": "\u5907"}, )";
    text += "{}]";
    const auto readings = [](const std::string &read) {
        Pieces inOne(read, 4096);
        Pieces inTwo(read, 4096);
        const ElementReading one = element_reading([&](const std::function<void(const ElementText &)> &sink) {
            return parse_json_element_texts(inOne.source(), sink, kHoldsAOne);
        });
        const ElementReading two = element_reading([&](const std::function<void(const ElementText &)> &sink) {
            return parse_json_element_texts(inTwo.sourceReadAt(), sink, kHoldsAOne);
        });
        return std::pair{one, two};
    };

    Pieces sound(text, 4096);
    const ElementReading reading = element_reading([&](const std::function<void(const ElementText &)> &sink) {
        return parse_json_element_texts(sound.sourceReadAt(), sink, kHoldsAOne);
    });
    QCOMPARE(reading.isArray, std::optional<bool>(true));
    QCOMPARE(reading.elements.size(), records + 1);
    QVERIFY(!reading.elements.join(u'\n').contains(QStringLiteral("marked wrongly")));
    QVERIFY2(sound.readInParts(), "not read in parts at once");
    Pieces inOne(text, 4096);
    QVERIFY(reading == element_reading([&](const std::function<void(const ElementText &)> &sink) {
                return parse_json_element_texts(inOne.source(), sink, kHoldsAOne);
            }));

    // A lookup, which wants only the marked records, gets those, read in parts too.
    ElementReading marked = reading;
    marked.elements = reading.elements.filter(QStringLiteral("1"));
    QVERIFY(marked.elements.size() > 100 && marked.elements.size() < records);
    Pieces lookup(text, 4096);
    QCOMPARE(describe(element_reading([&](const std::function<void(const ElementText &)> &sink) {
                 return parse_json_element_texts(lookup.sourceReadAt(), sink, kHoldsAOne, Checking::InPartsWhenLarge,
                                                 Unmarked::Dropped);
             })),
             describe(marked));
    QVERIFY2(lookup.readInParts(), "the lookup was not read in parts at once");

    std::string faulty = text;
    faulty.replace(faulty.size() - 1000, 4, "true");
    const auto [one, two] = readings(faulty);
    QVERIFY(one.fault);
    QCOMPARE(describe(two), describe(one));

    // The list's cells are read in one checking thread: their reading is as long as the check.
    Pieces listed(text, 4096);
    int rows = 0;
    QVERIFY(parse_json_member_texts(listed.sourceReadAt(), kNames, [&rows](MemberTexts) { ++rows; }));
    QCOMPARE(rows, records + 1);
    QVERIFY2(!listed.readInParts(), "the list's cells were read in parts");

    struct UserFailed { };
    Pieces stopped(text, 4096);
    int seen = 0;
    QVERIFY_THROWS_EXCEPTION(UserFailed, parse_json_element_texts(stopped.sourceReadAt(), [&](const ElementText &) {
                                 if (++seen == records - 10)
                                     throw UserFailed();
                             }));
    QCOMPARE(seen, records - 10);
}

#include "tst_json_pieces.moc"
