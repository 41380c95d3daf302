// The quick validator that checks a store's text before its elements are used: it must
// accept exactly what the strict parser accepts, however the text is cut into pieces, and
// a text it refuses must be reported with the fault the parser names, as before.

#include "store/checked_reading.h"
#include "store/json/json_reader.h"
#include "store/json/json_validator.h"
#include "store/json/json_writer.h"
#include "store_test_support.h"

#include <QtTest>

#include <algorithm>

using namespace quillock;
using namespace quillock::testing;

namespace {

// Sizes that cut through every escape, character, number and literal, and one that holds
// the whole text.
const std::size_t kPieceSizes[] = {1, 2, 3, 5, 7, 13, 33, 64, 1 << 20};

// Stops at the first refused piece, so finish() is reached only when every feed() accepted. An
// empty text skips the loop and is judged by finish() alone. The size must not be 0, or the loop
// would never advance.
bool valid_in_pieces(const std::string &text, std::size_t size)
{
    JsonValidator validator;
    // Since `at` stays below the text's size, substr() cannot throw, and it shortens the last
    // piece by itself: 10 bytes in pieces of 7 come as 7 and 3.
    for (std::size_t at = 0; at < text.size(); at += size) {
        if (!validator.feed(std::string_view(text).substr(at, size)))
            return false;
    }
    // A text such as "nul" or "[1, 2" holds no wrong byte, so only the end of the text can show
    // that it is incomplete.
    return validator.finish();
}

// The message of reading the text's elements in pieces of `size` bytes, as a store is read.
std::optional<QString> element_texts_error(const std::string &text, std::size_t size)
{
    // Shared by the two lambdas below: the first moves it on by the piece it hands out, the second
    // sets it back so that the text can be read again from its start.
    std::size_t offset = 0;
    // The name given here heads each expected message of the tests, so it must stay the same as
    // the one they pass to parse_json().
    const JsonPieces pieces{"kernwl.ini",
                            [&] {
                                const std::string_view piece
                                    = std::string_view(text).substr(std::min(offset, text.size()), size);
                                // Advances by what was really taken, so the offset stops at the
                                // text's size and each later call gives an empty piece. With 10
                                // bytes and a size of 7 the pieces are 7, 3, 0 bytes long.
                                offset += piece.size();
                                return piece;
                            },
                            [&offset] { offset = 0; }};
    // The elements are thrown away, as only the message matters here. The result is empty when the
    // reading ends without an error.
    return errorOf([&] { parse_json_element_texts(pieces, [](const ElementText &) {}); });
}

} // namespace

// Both tests hold the validator against other code instead of trusting their tables alone:
// parse_json() decides what is sound and how a fault is worded, and store_json_text() decides what
// counts as written form.
class TestJsonValidator : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs a test with its data by name: the slot ending in _data fills the table first,
    // then the test runs once for each row. Renaming one of them without the other breaks the
    // pair.
    void agreesWithTheParser_data();
    void agreesWithTheParser();
    void faultsFarIntoALongText();
    void findsRecordsCutAnywhere_data();
    void findsRecordsCutAnywhere();
};

void TestJsonValidator::agreesWithTheParser_data()
{
    // Held as bytes rather than as a QString, because many rows carry invalid UTF-8, which a
    // conversion to text would not keep.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("fault"); // the message reading the store gives; empty when it is sound

    // Sound texts.
    QTest::newRow("record as written") << bytes(
        R"([{"keys": 123456789012345678901234567890, "username": "a@b.cn", "password": 98765432109876543210, "inf": "\u5907\u6ce8"}])")
                                       << QString();
    QTest::newRow("nested values, white space everywhere")
        << QByteArray(" \n\t[ [1, [2, {\"a\" : [true,false,null]}]] ,\r\n {\"\": {}}, [] ] \n") << QString();
    // A raw string literal, so the backslashes reach the validator as escapes instead of being
    // resolved by the compiler.
    QTest::newRow("every escape") << QByteArray(R"(["\"\\\/\b\f\n\r\t\u0000\u00e9\uD83D\uDE00\udbff\udfff"])")
                                  << QString();
    // The first and last code point of each length, and both neighbours of the surrogates: U+0080
    // and U+07FF in two bytes, U+0800, U+D7FF, U+E000 and U+FFFF in three, U+10000 and U+10FFFF in
    // four. DEL is a plain one-byte character that may stand unescaped.
    QTest::newRow("raw UTF-8 at the edges of each length")
        << QByteArray("[\"\xC2\x80 \xDF\xBF \xE0\xA0\x80 \xED\x9F\xBF \xEE\x80\x80 \xEF\xBF\xBF \xF0\x90\x80\x80 "
                      "\xF4\x8F\xBF\xBF \x7F\"]")
        << QString();
    // Only the form of a number counts, not whether a double can hold it: 1e400 and the integer of
    // 400 digits are both sound.
    QTest::newRow("numbers of every form")
        << QByteArray("[0, -0, 1.5, -1.5e+300, 2E-3, 1e400, 0.000001, -12.0e0, " + QByteArray(400, '7') + "]")
        << QString();
    // Digits are taken 64 bytes at a time: numbers that end at every place of such a block.
    QByteArray numbers = "[";
    // Going to 130 passes two whole blocks of 64, so numbers end before, on and after both block
    // borders. The last number takes the closing bracket in place of a separator.
    for (int digits = 1; digits <= 130; ++digits)
        numbers += QByteArray(digits, '9') + (digits < 130 ? ", " : "]");
    QTest::newRow("integers of 1 to 130 digits") << numbers << QString();
    // The digits fill bytes 1 to 70, more than one block of 64, so the letter at byte 71 has to be
    // found in the second block.
    QTest::newRow("integer of 70 digits, then a letter")
        << QByteArray("[" + QByteArray(70, '1') + "x]")
        << QStringLiteral("kernwl.ini: not valid JSON at byte 71 (syntax error)");
    // No bracket or comma ends this number, only the end of the text, so a number still open there
    // must be accepted.
    QTest::newRow("top level a long integer") << QByteArray("12345678901234567890123") << QString();
    QTest::newRow("top level a string") << QByteArray(R"( "text" )") << QString();
    QTest::newRow("top level a literal") << QByteArray("null") << QString();
    QTest::newRow("nested 1000 deep") << QByteArray(QByteArray(1000, '[') + QByteArray(1000, ']')) << QString();
    // 2147483647 is the largest int. In 0.5e-2147483647 the one fraction digit moves the exponent
    // to -2147483648, the smallest int, which still fits. Leading zeros of an exponent do not
    // count towards its size.
    QTest::newRow("exponents at their limits")
        << QByteArray("[1e2147483647, 1e-2147483647, 0.5e-2147483647, 1e+0002147483647]") << QString();
    // Digits that the parser cannot keep in its mantissa add to the exponent. With 20 digits the
    // sum still fits; the row with 22 digits and the same exponent, among the faults below, does
    // not.
    QTest::newRow("integer digits shifting the exponent to its limit")
        << QByteArray("[12345678901234567890e2147483646]") << QString();
    // The parser adds up to 16 digits after the point without bound only when 33 bytes of
    // the text follow the number's first digit: here only 32 do.
    QTest::newRow("fraction digits shifting the exponent, text too short for the quick path")
        << QByteArray("[1234567890.12345678e-2147483641]") << QString();

    // Faults, one of each kind.
    QTest::newRow("empty") << QByteArray() << QStringLiteral("kernwl.ini: not valid JSON at byte 0 (incomplete JSON)");
    // An incomplete text is reported at its length, the place where the next byte was wanted: here
    // 2, for a space and a line feed.
    QTest::newRow("only white space") << QByteArray(" \n")
                                      << QStringLiteral("kernwl.ini: not valid JSON at byte 2 (incomplete JSON)");
    // The mark has a message of its own, without a byte position, so it must be recognised before
    // the general syntax check words the fault.
    QTest::newRow("byte-order mark") << QByteArray(
        "\xEF\xBB\xBF[]") << QStringLiteral("kernwl.ini: starts with a byte-order mark, which a JSON text may not");
    QTest::newRow("two commas") << QByteArray("[1, 2,, 3]")
                                << QStringLiteral("kernwl.ini: not valid JSON at byte 6 (syntax error)");
    QTest::newRow("comma before a closing bracket")
        << QByteArray("[1, 2, ]") << QStringLiteral("kernwl.ini: not valid JSON at byte 7 (syntax error)");
    QTest::newRow("comma before a closing brace")
        << QByteArray(R"({"a": 1,})") << QStringLiteral("kernwl.ini: not valid JSON at byte 8 (syntax error)");
    QTest::newRow("unterminated array") << QByteArray("[1, 2")
                                        << QStringLiteral("kernwl.ini: not valid JSON at byte 5 (incomplete JSON)");
    QTest::newRow("unterminated string") << QByteArray(R"(["abc)")
                                         << QStringLiteral("kernwl.ini: not valid JSON at byte 5 (incomplete JSON)");
    QTest::newRow("content after the value")
        << QByteArray("[1]  x")
        << QStringLiteral("kernwl.ini: not valid JSON at byte 5 (unexpected content after the value)");
    QTest::newRow("second value") << QByteArray(
        "[1] [2]") << QStringLiteral("kernwl.ini: not valid JSON at byte 4 (unexpected content after the value)");
    QTest::newRow("tab inside a string") << QByteArray("[\"a\tb\"]")
                                         << QStringLiteral("kernwl.ini: not valid JSON at byte 3 (syntax error)");
    QTest::newRow("unknown escape") << QByteArray(R"(["\x41"])")
                                    << QStringLiteral("kernwl.ini: not valid JSON at byte 3 (syntax error)");
    // The position is that of the first byte that is no hex digit. The escape starts at byte 2 and
    // its digits at byte 4, so the g is byte 6.
    QTest::newRow("escape with a bad hex digit")
        << QByteArray(R"(["\u12g4"])") << QStringLiteral("kernwl.ini: not valid JSON at byte 6 (expected hex digit)");
    QTest::newRow("escape cut short by the quote")
        << QByteArray(R"(["\u12"])") << QStringLiteral("kernwl.ini: not valid JSON at byte 6 (expected hex digit)");
    // The escape fills bytes 2 to 7, and the fault is placed at byte 8, where the second half of
    // the pair should have started.
    QTest::newRow("high surrogate escape, then a character")
        << QByteArray(R"(["\ud800x"])")
        << QStringLiteral("kernwl.ini: not valid JSON at byte 8 (a UTF-16 surrogate escape without its pair)");
    QTest::newRow("high surrogate escape at the string's end")
        << QByteArray(R"(["\ud800"])")
        << QStringLiteral("kernwl.ini: not valid JSON at byte 8 (a UTF-16 surrogate escape without its pair)");
    // In this short text a lone low surrogate is placed after its escape, at byte 8. The longer
    // row below, with the same start, has it at byte 3: the parser's position depends on how much
    // text follows.
    QTest::newRow("low surrogate escape alone")
        << QByteArray(R"(["\udc00"])")
        << QStringLiteral("kernwl.ini: not valid JSON at byte 8 (a UTF-16 surrogate escape without its pair)");
    QTest::newRow("high surrogate escape, then another escape")
        << QByteArray(R"(["\ud800\u0041"])")
        << QStringLiteral("kernwl.ini: not valid JSON at byte 10 (a UTF-16 surrogate escape without its pair)");
    // The same faults with more than 16 bytes of the string after them, where whole runs of
    // escapes and of plain bytes are taken in one go.
    QTest::newRow("low surrogate escape alone, amid a long string")
        << QByteArray(R"(["\udc00aaaaaaaaaaaaaaaaaaaaaaaa"])")
        << QStringLiteral("kernwl.ini: not valid JSON at byte 3 (a UTF-16 surrogate escape without its pair)");
    QTest::newRow("high surrogate escape, then a long string")
        << QByteArray(R"(["\u6ce8\ud800aaaaaaaaaaaaaaaaaaaaaaaa"])")
        << QStringLiteral("kernwl.ini: not valid JSON at byte 14 (a UTF-16 surrogate escape without its pair)");
    // The literal is split after \x01 because b is a hex digit: written together, the compiler
    // would take the following letters into the escape.
    QTest::newRow("control character amid a long string")
        << QByteArray("[\"abc\x01"
                      "bbbbbbbbbbbbbbbbbbbbbbbb\"]")
        << QStringLiteral("kernwl.ini: not valid JSON at byte 5 (syntax error)");
    // The 40 plain bytes fill bytes 2 to 41, so the control character is byte 42. 0x1F is the
    // highest byte that a string must escape. The blank after it ends the hex escape before the
    // letters.
    QTest::newRow("control character after a long run of plain bytes")
        << QByteArray("[\"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\x1f bbbbbbbbbbbbbbbbbbbbbbbb\"]")
        << QStringLiteral("kernwl.ini: not valid JSON at byte 42 (syntax error)");
    // The counterpart of the row above: 0x7F is no control character to JSON, so the run of plain
    // bytes must go on past it.
    QTest::newRow("DEL after a long run of plain bytes")
        << QByteArray("[\"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\x7f bbbbbbbbbbbbbbbbbbbbbbbb\"]") << QString();
    QTest::newRow("uppercase escapes amid a long string")
        << QByteArray(R"(["\u00E9\uD83D\uDE00\u6CE8 aaaaaaaaaaaaaaaaaaaaaaaa"])") << QString();
    // UTF-8 faults have another message than syntax faults and are placed at the character's first
    // byte: here 4, although the byte that breaks it off is byte 6.
    QTest::newRow("character cut short") << QByteArray("[\"ab\xE6\xB3\"]")
                                         << QStringLiteral("kernwl.ini: not valid UTF-8 at byte 4");
    // C0 AF and, in the next row, E0 80 AF would both decode to the slash, U+002F, which has to be
    // written in one byte.
    QTest::newRow("overlong two-byte form")
        << QByteArray("[\"\xC0\xAF\"]") << QStringLiteral("kernwl.ini: not valid UTF-8 at byte 2");
    QTest::newRow("overlong three-byte form")
        << QByteArray("[\"\xE0\x80\xAF\"]") << QStringLiteral("kernwl.ini: not valid UTF-8 at byte 2");
    QTest::newRow("overlong four-byte form")
        << QByteArray("[\"\xF0\x80\x80\x80\"]") << QStringLiteral("kernwl.ini: not valid UTF-8 at byte 2");
    // ED A0 80 would decode to U+D800. The highest character before the surrogates, ED 9F BF, is
    // among the sound texts.
    QTest::newRow("surrogate in UTF-8") << QByteArray("[\"\xED\xA0\x80\"]")
                                        << QStringLiteral("kernwl.ini: not valid UTF-8 at byte 2");
    // F4 90 80 80 would decode to U+110000, one past the last code point; F4 8F BF BF is the last
    // one allowed.
    QTest::newRow("code point past U+10FFFF")
        << QByteArray("[\"\xF4\x90\x80\x80\"]") << QStringLiteral("kernwl.ini: not valid UTF-8 at byte 2");
    QTest::newRow("continuation byte alone")
        << QByteArray("[\"a\x80\"]") << QStringLiteral("kernwl.ini: not valid UTF-8 at byte 3");
    QTest::newRow("byte that never starts a character")
        << QByteArray("[\"\xF5\x80\x80\x80\"]") << QStringLiteral("kernwl.ini: not valid UTF-8 at byte 2");
    // The bytes are a well-formed character, so this is a fault of syntax and not of UTF-8.
    QTest::newRow("character outside a string")
        << QByteArray("[\xC3\xA9]") << QStringLiteral("kernwl.ini: not valid JSON at byte 1 (syntax error)");
    QTest::newRow("no digit after the point")
        << QByteArray("[1.]") << QStringLiteral("kernwl.ini: not valid JSON at byte 3 (syntax error)");
    QTest::newRow("no digit in the exponent")
        << QByteArray("[1e+]") << QStringLiteral("kernwl.ini: not valid JSON at byte 4 (syntax error)");
    // A leading 0 is a whole integer part by itself, so the fault is the digit after it, at byte
    // 2.
    QTest::newRow("leading zero") << QByteArray("[01]")
                                  << QStringLiteral("kernwl.ini: not valid JSON at byte 2 (syntax error)");
    QTest::newRow("plus sign") << QByteArray("[+1]")
                               << QStringLiteral("kernwl.ini: not valid JSON at byte 1 (syntax error)");
    QTest::newRow("minus sign alone") << QByteArray("[-]")
                                      << QStringLiteral("kernwl.ini: not valid JSON at byte 2 (syntax error)");
    QTest::newRow("point first") << QByteArray("[.5]")
                                 << QStringLiteral("kernwl.ini: not valid JSON at byte 1 (syntax error)");
    // The fault is placed at the very digit that takes the exponent past the largest int, the last
    // of the ten, at bytes 3 to 12. An exponent that is too large only after shifting is placed
    // behind the whole number, as in the next rows.
    QTest::newRow("exponent past INT_MAX")
        << QByteArray("[1e2147483648]") << QStringLiteral("kernwl.ini: not valid JSON at byte 12 (exponent too large)");
    QTest::newRow("integer digits shifting the exponent past its limit")
        << QByteArray("[1234567890123456789012e2147483646]")
        << QStringLiteral("kernwl.ini: not valid JSON at byte 34 (exponent too large)");
    // Two fraction digits lower the exponent by 2, and -2147483647 - 2 is below the smallest int,
    // although the value itself is zero. One digit, as in 0.5e-2147483647, still fits.
    QTest::newRow("fraction digits shifting a negative exponent past its limit")
        << QByteArray("[0.00e-2147483647]")
        << QStringLiteral("kernwl.ini: not valid JSON at byte 17 (exponent too large)");
    // Eight fraction digits would take -2147483641 to -2147483649, one below the smallest int.
    // Only the blank after the bracket sets this text apart from the sound one above: it gives the
    // parser the 33rd byte it needs for the quick path. Trimming the blank would turn the verdict
    // round.
    QTest::newRow("fraction digits shifting the exponent on the quick path")
        << QByteArray("[1234567890.12345678e-2147483641] ")
        << QStringLiteral("kernwl.ini: not valid JSON at byte 32 (exponent too large)");
    // A wrong literal is placed at its first letter, not at the byte that breaks it. One that is
    // merely cut off by the end of the text, as in "nul", is incomplete and placed at the end.
    QTest::newRow("literal cut short") << QByteArray("[tru]")
                                       << QStringLiteral("kernwl.ini: not valid JSON at byte 1 (syntax error)");
    QTest::newRow("literal in capitals") << QByteArray("[True]")
                                         << QStringLiteral("kernwl.ini: not valid JSON at byte 1 (syntax error)");
    QTest::newRow("literal unfinished at the end")
        << QByteArray("nul") << QStringLiteral("kernwl.ini: not valid JSON at byte 3 (incomplete JSON)");
    // The brackets are numbered from 0, so byte 1000 is the 1001st, the first one too deep.
    QTest::newRow("nested 1001 deep")
        << QByteArray(QByteArray(1001, '[') + QByteArray(1001, ']'))
        << QStringLiteral("kernwl.ini: not valid JSON at byte 1000 (nested deeper than 1000 levels)");
    QTest::newRow("bracket closed by a brace")
        << QByteArray("[1}") << QStringLiteral("kernwl.ini: not valid JSON at byte 2 (syntax error)");
    QTest::newRow("no colon") << QByteArray(R"({"a" 1})")
                              << QStringLiteral("kernwl.ini: not valid JSON at byte 5 (syntax error)");
    QTest::newRow("name not a string") << QByteArray("{1: 2}")
                                       << QStringLiteral("kernwl.ini: not valid JSON at byte 1 (syntax error)");
    QTest::newRow("comment") << QByteArray("[1 /* no */]")
                             << QStringLiteral("kernwl.ini: not valid JSON at byte 3 (syntax error)");
    QTest::newRow("single quotes") << QByteArray("['a']")
                                   << QStringLiteral("kernwl.ini: not valid JSON at byte 1 (syntax error)");

    // Records as written, which are taken in one go while the writer's separator joins them (and
    // not at the text's end, where too few bytes are left for that).
    const QByteArray record = R"({"keys": 12, "username": "a@b.cn", "inf": "\u5907\u6ce8\u5907\u6ce8\u5907\u6ce8"})";
    // The record is 81 bytes long and fills bytes 1 to 81, so the separator starts at byte 82. The
    // positions in the rows below follow from this and change with the record's length.
    QTest::newRow("records as written") << QByteArray("[" + record + ", " + record + ", " + record + "]") << QString();
    QTest::newRow("records joined by a bare comma")
        << QByteArray("[" + record + "," + record + ", " + record + "]") << QString();
    QTest::newRow("records joined by a comma and a line break")
        << QByteArray("[" + record + ",\n" + record + ", " + record + "]") << QString();
    // The comma is byte 82 and the letter byte 83. A check that looked only at the comma would go
    // wrong here, just as one that insisted on the blank would wrongly refuse the two rows above.
    QTest::newRow("records joined by a comma and a letter")
        << QByteArray("[" + record + ",x" + record + ", " + record + "]")
        << QStringLiteral("kernwl.ini: not valid JSON at byte 83 (syntax error)");
    // The blank at byte 82 is allowed after a value, so the fault is the brace at byte 83, where a
    // comma or the closing bracket was due.
    QTest::newRow("records joined by a space")
        << QByteArray("[" + record + " " + record + ", " + record + "]")
        << QStringLiteral("kernwl.ini: not valid JSON at byte 83 (syntax error)");
    QTest::newRow("records joined by two commas")
        << QByteArray("[" + record + ", , " + record + ", " + record + "]")
        << QStringLiteral("kernwl.ini: not valid JSON at byte 84 (syntax error)");
}

void TestJsonValidator::agreesWithTheParser()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, fault);
    // An empty fault column marks a sound text, so one column gives both the verdict and the
    // message.
    const bool sound = fault.isEmpty();
    // The parser, reading the text whole, is the witness.
    QCOMPARE(errorOf([&] { parse_json(str(text), "kernwl.ini"); }).value_or(QString()), fault);
    QCOMPARE(JsonValidator::valid(str(text)), sound);
    for (const std::size_t size : kPieceSizes) {
        // Every size must give the verdict of the uncut text. The size is put in the failure
        // message because the row's name alone would not tell which cut went wrong.
        QVERIFY2(valid_in_pieces(str(text), size) == sound, qPrintable(QStringLiteral("pieces of %1").arg(size)));
        // Reading the store's elements, which the validator checks, reports the same fault.
        QCOMPARE(element_texts_error(str(text), size).value_or(QString()), fault);
    }
}

// Faults far into a text like a store, where pieces of the file's own size cut them.
void TestJsonValidator::faultsFarIntoALongText()
{
    // Ends in a separator, so copies can be strung together, and whatever follows the last copy
    // stands as one more element.
    const std::string record = R"({"keys": 1234567890123, "username": "a@b.cn", "password": 98765, "inf": "\u5907"}, )";
    constexpr std::size_t kPiece = 256 * 1024;
    std::string head = "[";
    // Whole records are added, each 83 bytes long, so the head ends at 262115 bytes, 29 before the
    // piece's end at 262144. With a record of another length, check that the paddings below still
    // reach across that border.
    while (head.size() < kPiece - 40)
        head += record;
    // Each of these is wrong in a way that shows only over several bytes: a pair of escapes, a
    // character, a literal, an exponent, the digits of an escape. A cut can therefore fall between
    // the bytes that make up the fault.
    for (const char *fault : {"\"\\ud800\\u0041\"", "\"\xF0\x9F\x98\"", "tru", "1e2147483648", "\"\\u12g4\""}) {
        // The fault starts at every byte from a little before the piece's end to a little after.
        for (std::size_t pad = 0; pad < 48; pad += 3) {
            const std::string text = head + std::string(pad, ' ') + fault + "]";
            const auto expected = errorOf([&] { parse_json(text, "kernwl.ini"); });
            // Makes sure that the parser does refuse the text, so that the comparison below sets
            // two messages side by side and not two empty results.
            QVERIFY(expected);
            QVERIFY(!valid_in_pieces(text, kPiece));
            QCOMPARE(element_texts_error(text, kPiece), expected);
        }
    }
    // The head ends in a comma, so another value is needed before the bracket to make it sound.
    const std::string sound = head + "1]";
    QVERIFY(valid_in_pieces(sound, kPiece));
    QCOMPARE(element_texts_error(sound, kPiece), std::nullopt);
}

namespace {

// A record shaped like the store's, its remark the given run of escapes.
QByteArray record_with_remark(const QByteArray &remark)
{
    // The remark is put in as it is, without escaping, so the caller must pass the bytes that are
    // to stand between the quotes. The first number is too long for 64 bits.
    return R"({"keys": 7846233656708647937340161670700920172, "username": "anna@example.cn", )"
           R"("password": -1086513731778931713, "inf": ")"
        + remark + R"("})";
}

// Nine escapes as the writer spells them, each one the oddity can stand in for.
const QByteArrayList kRemarkRun = {R"(\u6821)", R"(\u65b0)", R"(\u4e3b)", R"(\u5ead)", R"(\u620f)",
                                   R"(\u5de5)", R"(\u4e91)", R"(\u94f6)", R"(\u7531)"};

// What the pass finds in the text cut once at `cut`: whether it is sound, and its elements.
struct Found {
    // True only when both pieces and the end were accepted. When false, the lists may still hold
    // elements found before the fault.
    bool sound = false;
    QByteArrayList elements;
    // Runs in step with `elements`: the sink adds one entry to each list at every call.
    QList<bool> inWrittenForm;
};

// The cut may be anything from 0 to the text's size. At both ends one of the pieces is empty, and
// that must change nothing.
Found found_in_two_pieces(const std::string &text, std::size_t cut)
{
    Found found;
    // Declared before the validator, which is given its address, so it outlives the validator.
    // `found` is captured by reference and fills up while the pieces are fed.
    const ElementScanner::Sink sink = [&found](const ElementText &e) {
        found.elements << bytes(e.bytes);
        found.inWrittenForm << e.inWrittenForm;
    };
    JsonValidator validator(&sink);
    const std::string_view whole(text);
    // Goes no further after a refusal: neither the second piece nor finish() is tried once a step
    // has returned false.
    found.sound = validator.feed(whole.substr(0, cut)) && validator.feed(whole.substr(cut)) && validator.finish();
    return found;
}

} // namespace

// Records taken in one go when they are as written, and by the exact code when anything in
// them is not: a long run of escapes with something else at each of its places, names given
// twice, values of other kinds. Each record is found with the same verdicts wherever a piece
// ends inside it, after itself and after a record as written whose names it shares in part.
void TestJsonValidator::findsRecordsCutAnywhere_data()
{
    QTest::addColumn<QByteArray>("element");
    QTest::addColumn<bool>("sound");
    // Whether the element is, byte for byte, what the writer gives for its parsed value. A text
    // can be sound and not in this form; an unsound one never is.
    QTest::addColumn<bool>("inWrittenForm");

    struct Oddity {
        const char *name;
        QByteArray escape;
        bool sound;
        bool inWrittenForm;
    };
    const Oddity oddities[] = {
        {"lowest non-ASCII unit", R"(\u0080)", true, true},
        {"unit just below the surrogates", R"(\ud7ff)", true, true},
        {"unit just above the surrogates", R"(\ue000)", true, true},
        {"highest unit", R"(\uffff)", true, true},
        {"DEL escaped", R"(\u007f)", true, true},
        {"control character escaped", R"(\u001f)", true, true},
        {"line feed as a short escape", R"(\n)", true, true},
        {"surrogate pair", R"(\ud83d\ude00)", true, true},
        {"uppercase hex", R"(\u00E9)", true, false},
        {"uppercase surrogate pair", R"(\uD83D\uDE00)", true, false},
        {"printable ASCII escaped", R"(\u0041)", true, false},
        {"line feed as a \\u escape", R"(\u000a)", true, false},
        {"escaped slash", R"(\/)", true, false},
        {"raw UTF-8", "\xC3\xA9", true, false},
        {"lone high surrogate", R"(\ud800)", false, false},
        {"lone low surrogate", R"(\udc00)", false, false},
        {"bad hex digit", R"(\u12g4)", false, false},
        {"unknown escape", R"(\x41)", false, false},
        {"control character", "\x01", false, false},
    };
    for (const Oddity &oddity : oddities) {
        // Nineteen oddities at nine places make 171 rows. They are not all six bytes long, so they
        // also shift the escapes that follow them: \n takes two bytes and a surrogate pair twelve.
        for (qsizetype at = 0; at < kRemarkRun.size(); ++at) {
            // A fresh copy for each row, so that the run holds one oddity and the other eight
            // escapes stay as written.
            QByteArrayList run = kRemarkRun;
            run[at] = oddity.escape;
            // The cast is needed because qsizetype need not be the type that %lld expects.
            QTest::addRow("%s at %lld of a run", oddity.name, static_cast<long long>(at))
                << record_with_remark(run.join()) << oddity.sound << oddity.inWrittenForm;
        }
    }
    QTest::newRow("the run as written") << record_with_remark(kRemarkRun.join()) << true << true;
    QTest::newRow("empty remark") << record_with_remark("") << true << true;
    QTest::newRow("remark of plain bytes") << record_with_remark("just a note") << true << true;

    QTest::newRow("eight names, none twice")
        << QByteArray(R"({"a": 1, "b": 2, "c": 3, "d": 4, "e": 5, "f": 6, "g": 7, "h": 8})") << true << true;
    // A name given twice is sound JSON, but parsing and writing such an object does not give the
    // same text back, so it is not in written form.
    QTest::newRow("eight names, the first and the last the same")
        << QByteArray(R"({"a": 1, "b": 2, "c": 3, "d": 4, "e": 5, "f": 6, "g": 7, "a": 8})") << true << false;
    // One name more than in the rows above, with the repeat in the next row at the ninth name, so
    // that names beyond the eighth are compared as well.
    QTest::newRow("nine names, none twice")
        << QByteArray(R"({"a": 1, "b": 2, "c": 3, "d": 4, "e": 5, "f": 6, "g": 7, "h": 8, "i": 9})") << true << true;
    QTest::newRow("nine names, the ninth given before")
        << QByteArray(R"({"a": 1, "b": 2, "c": 3, "d": 4, "e": 5, "f": 6, "g": 7, "h": 8, "c": 9})") << true << false;
    // The two names have the same length and share seven of their eight bytes, so comparing length
    // and beginning is not enough.
    QTest::newRow("names alike but in their last byte")
        << QByteArray(R"({"password": 1, "passwore": 2, "username": "u"})") << true << true;
    QTest::newRow("name given twice, its second spelled with an escape")
        << QByteArray(R"({"inf": "a", "in\u0066": "b"})") << true << false;
    QTest::newRow("empty name given twice") << QByteArray(R"({"": 1, "": 2})") << true << false;
    QTest::newRow("empty name once") << QByteArray(R"({"": 1, "a": 2})") << true << true;
    QTest::newRow("names with escapes as written")
        << QByteArray(R"({"\u6ce8": 1, "\u6ce8\u6ce8": 2, "\u5907": 3})") << true << true;

    QTest::newRow("the usual names, fewer") << QByteArray(R"({"keys": 1, "username": "u"})") << true << true;
    QTest::newRow("the usual names and one more")
        << QByteArray(R"({"keys": 1, "username": "u", "password": 2, "inf": "", "more": 3})") << true << true;
    QTest::newRow("the usual names, the first given again in the last's place")
        << QByteArray(R"({"keys": 1, "username": "u", "password": 2, "keys": ""})") << true << false;
    QTest::newRow("the usual names, the first given again after them")
        << QByteArray(R"({"keys": 1, "username": "u", "password": 2, "inf": "", "keys": 3})") << true << false;
    // The order of the names does not matter to the written form, as long as none comes twice.
    QTest::newRow("the usual names in another order") << QByteArray(R"({"username": "u", "keys": 1})") << true << true;
    QTest::newRow("the usual names in another order, one twice")
        << QByteArray(R"({"username": "u", "keys": 1, "username": "v"})") << true << false;
    // Here and in the next row one name is the beginning of the other; they must count as two
    // names.
    QTest::newRow("a usual name's start as a name") << QByteArray(R"({"key": 1, "keys": 2})") << true << true;
    QTest::newRow("a usual name as a name's start") << QByteArray(R"({"keysx": 1, "keys": 2})") << true << true;
    QTest::newRow("a usual name spelled with an escape") << QByteArray(R"({"k\u0065ys": 1})") << true << false;
    // The name and its colon are as written, so the fault lies only in what follows them.
    QTest::newRow("a usual name and no value") << QByteArray(R"({"keys": })") << false << false;
    QTest::newRow("a usual name but its last letter, twice")
        << QByteArray(R"({"keyz": 1, "keyz": 2})") << true << false;
    QTest::newRow("a usual name and no space after its colon") << QByteArray(R"({"keys":12})") << true << false;
    // Counted with both quotes, the colon and the blank: twelve letters make 16 bytes, thirteen
    // make 17.
    QTest::newRow("names of sixteen and seventeen bytes as written")
        << QByteArray(R"({"abcdefghijkl": 1, "abcdefghijklm": 2})") << true << true;
    QTest::newRow("a name of sixteen bytes as written, twice")
        << QByteArray(R"({"abcdefghijkl": 1, "abcdefghijkl": 2})") << true << false;
    const QByteArray longName(200, 'n');
    QTest::newRow("a long name once") << QByteArray(R"({")" + longName + R"(": 1, "keys": 2})") << true << true;
    QTest::newRow("a long name twice") << QByteArray(R"({")" + longName + R"(": 1, ")" + longName + R"(": 2})") << true
                                       << false;

    QTest::newRow("zero") << QByteArray(R"({"keys": 0, "password": -0})") << true << true;
    // In this row and the next the number's own spelling has to survive parsing and writing: 1e5
    // must come back as 1e5, not as 100000.
    QTest::newRow("fraction") << QByteArray(R"({"keys": 1.5, "password": 2})") << true << true;
    QTest::newRow("exponent") << QByteArray(R"({"keys": 1e5, "password": 2})") << true << true;
    QTest::newRow("literals and containers")
        << QByteArray(R"({"keys": true, "a": null, "b": [1, "x"], "c": {"d": false}})") << true << true;
    // White space that JSON allows but the writer does not put there: the element stays sound and
    // only loses the written form.
    QTest::newRow("space before a value's comma") << QByteArray(R"({"keys": 1 , "password": 2})") << true << false;
    QTest::newRow("no space after a colon") << QByteArray(R"({"keys":1})") << true << false;
    QTest::newRow("leading zero") << QByteArray(R"({"keys": 01})") << false << false;
    QTest::newRow("minus alone") << QByteArray(R"({"keys": -})") << false << false;
    QTest::newRow("comma before the brace") << QByteArray(R"({"keys": 1, })") << false << false;
    // Within the array this string runs on to the first quote of the next element, so its fault
    // differs from the one it has alone. The test therefore asks the parser again about the joined
    // text.
    QTest::newRow("name not closed") << QByteArray(R"({"keys)") << false << false;
}

void TestJsonValidator::findsRecordsCutAnywhere()
{
    QFETCH(QByteArray, element);
    QFETCH(bool, sound);
    QFETCH(bool, inWrittenForm);

    // The witnesses: the parser for soundness, the writer for the written form.
    const auto fault = errorOf([&] { parse_json(str(element), "kernwl.ini"); });
    // Checks the table itself first, so that a wrong expectation in a row is not taken for a
    // failure of the validator.
    QCOMPARE(!fault, sound);
    // An unsound element has no parsed value that could be written, so its written form is not
    // checked.
    if (sound)
        QCOMPARE(store_json_text(parse_json(str(element), "kernwl.ini")) == str(element), inWrittenForm);

    // The element after itself, and between records as written, which are taken in one go
    // right up to it and right after it.
    const QByteArray written = record_with_remark(kRemarkRun.join());
    // The first array follows the element with its own like, the second puts it where the records
    // on both sides are as written. Both are needed, since what comes before an element must not
    // affect its verdict.
    const QList<QByteArrayList> arrays = {{element, element, element}, {written, element, written}};
    for (const QByteArrayList &array : arrays) {
        const std::string text = str("[" + array.join(", ") + "]");
        // The cut at text.size() is included, so a text of n bytes is tried in n + 1 ways, two of
        // them with an empty piece.
        for (std::size_t cut = 0; cut <= text.size(); ++cut) {
            const Found found = found_in_two_pieces(text, cut);
            QVERIFY2(found.sound == sound, qPrintable(QStringLiteral("cut at %1").arg(cut)));
            // How many elements are handed over before a fault is left open, so for an unsound
            // text only the refusal is checked.
            if (!sound)
                continue;
            QCOMPARE(found.elements, array);
            // The outer two are expected to be in written form if they are the plain record, or
            // else like the element. For a sound element with uppercase hex, the first array gives
            // false, false, false and the second true, false, true.
            QCOMPARE(found.inWrittenForm,
                     QList<bool>(
                         {array[0] == written || inWrittenForm, inWrittenForm, array[2] == written || inWrittenForm}));
        }
        // A fault is named as the parser names it, wherever the pieces end.
        const auto expected = errorOf([&] { parse_json(text, "kernwl.ini"); });
        // Runs for sound texts as well: the parser then gives no message, and reading the elements
        // must give none either.
        for (const std::size_t size : kPieceSizes)
            QCOMPARE(element_texts_error(text, size), expected);
    }
}

// Makes a main() that runs the test slots without creating an application object. The moc file
// after it is included because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_APPLESS_MAIN(TestJsonValidator)
#include "tst_json_validator.moc"
