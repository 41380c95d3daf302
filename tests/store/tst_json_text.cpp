// The JSON text form of the store: writing it exactly, reading any valid JSON strictly,
// and comparing values the way lookups and removals do.

#include "store_test_support.h"

#include "store/json/json_reader.h"
#include "store/json/json_value.h"
#include "store/json/json_writer.h"
#include "store/records/big_uint.h"
#include "store/records/record.h"

#include <QTest>

#include <string>
#include <vector>

using namespace quillock;
using namespace quillock::testing;

namespace {

// Takes the number as written digits rather than a C++ number, so a test can use a 30-digit
// integer or a spelling such as "-0" or "1.5E-3" that no built-in numeric type would keep.
JsonValue num(std::string token) { return JsonValue::number(std::move(token)); }
JsonValue text(std::string utf8) { return JsonValue::string(std::move(utf8)); }

// Builds an object value with its members in the order given. Nothing is merged or sorted here, so
// an expected text has to list the members in that same order.
JsonValue object(std::vector<JsonMember> members)
{
    JsonObject o;
    o.members = std::move(members);
    return JsonValue(std::move(o));
}

JsonValue array(JsonArray elements) { return JsonValue(std::move(elements)); }

// The compact rewrite of a parsed text: what the store would write back.
QByteArray rewritten(const QByteArray &input) { return bytes(store_json_text(parse_json(str(input), "kernwl.ini"))); }

std::string repeated(std::string_view piece, std::size_t times)
{
    std::string out;
    // Reserving the full length first avoids regrowth, which matters for the nesting rows that ask
    // for up to 200000 pieces.
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

// A decimal of exactly `digits` digits, not all alike, without a leading zero.
std::string long_decimal(std::size_t digits)
{
    std::string out;
    // The remainder is 0 to 8, so each digit is 1 to 9 and no zero can appear, at the front or
    // elsewhere. The sequence begins 1, 8, 6, 5, 3, 1. Being a pure function of the position, the
    // same length gives the same number on every run.
    for (std::size_t i = 0; i < digits; ++i)
        out.push_back(static_cast<char>('1' + (i * 7 + i / 3) % 9));
    return out;
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data is not a test itself: it fills
// the table for the slot of the same name without the suffix, which then runs once per row and
// reads the row with QFETCH. The names and types given to addColumn must therefore match the
// QFETCH lines. Slots without a _data partner run once.
class TestJsonText : public QObject {
    Q_OBJECT

private slots:
    // ---- writing ----
    void writesStringsInTheStoreForm_data();
    void writesStringsInTheStoreForm();
    void writesStructuresCompactlyInStoredOrder();
    void writesRecordMembersInProgramOrder();
    void appendsToExistingText();
    void refusesToWriteTextThatIsNotUtf8_data();
    void refusesToWriteTextThatIsNotUtf8();

    // ---- reading ----
    void readsValidTextAndRewritesItCompactly_data();
    void readsValidTextAndRewritesItCompactly();
    void decodesStrings_data();
    void decodesStrings();
    void keepsEveryDigitOfLongNumbers_data();
    void keepsEveryDigitOfLongNumbers();
    void keepsLastValueOfDuplicateNamesAtFirstPosition_data();
    void keepsLastValueOfDuplicateNamesAtFirstPosition();
    void rejectsInvalidText_data();
    void rejectsInvalidText();
    void acceptsNestingUpToTheLimit();
    void rejectsNestingBeyondTheLimit_data();
    void rejectsNestingBeyondTheLimit();

    // ---- equality ----
    void comparesValues_data();
    void comparesValues();
};

// ---------------------------------------------------------------------------------------

void TestJsonText::writesStringsInTheStoreForm_data()
{
    QTest::addColumn<QByteArray>("utf8");
    QTest::addColumn<QByteArray>("expected");

    // Quote, slash and backslash are absent from this run of characters because the next two rows
    // cover them.
    QTest::newRow("printable ASCII as itself") << QByteArray(" azAZ09~!#$%&'()*+,-.:;<=>?@[]^_`{|}")
                                               << QByteArray(R"(" azAZ09~!#$%&'()*+,-.:;<=>?@[]^_`{|}")");
    QTest::newRow("quote and backslash") << QByteArray(R"(a"b\c)") << QByteArray(R"("a\"b\\c")");
    QTest::newRow("slash not escaped") << QByteArray("a/b</") << QByteArray(R"("a/b</")");
    QTest::newRow("two-character escapes") << QByteArray("\b\f\n\r\t") << QByteArray(R"("\b\f\n\r\t")");
    QTest::newRow("other controls") << QByteArray("\x01\x1f\x0b", 3) << QByteArray(R"("\u0001\u001f\u000b")");
    // The explicit length of 3 is needed: without it QByteArray would stop at the NUL and the row
    // would test only "a".
    QTest::newRow("NUL") << QByteArray("a\0b", 3) << QByteArray(R"("a\u0000b")");
    // JSON allows DEL unescaped inside a string, but the store form escapes it, as it does
    // everything above it.
    QTest::newRow("DEL") << QByteArray("\x7f") << QByteArray(R"("\u007f")");
    QTest::newRow("U+0080") << bytes("\u0080") << QByteArray(R"("\u0080")");
    QTest::newRow("Latin") << bytes("caf\u00e9") << QByteArray(R"("caf\u00e9")");
    QTest::newRow("CJK remark") << bytes("注释") << QByteArray(R"("\u6ce8\u91ca")");
    QTest::newRow("placeholder text") << bytes("发生错误") << QByteArray(R"("\u53d1\u751f\u9519\u8bef")");
    QTest::newRow("lower-case hex") << bytes("\uabcd\u00ff") << QByteArray(R"("\uabcd\u00ff")");
    QTest::newRow("line separator") << bytes("\u2028") << QByteArray(R"("\u2028")");
    QTest::newRow("U+FEFF inside text") << bytes("\ufeffx") << QByteArray(R"("\ufeffx")");
    QTest::newRow("U+FFFF") << bytes("\uffff") << QByteArray(R"("\uffff")");
    QTest::newRow("U+10000 as a pair") << bytes("\U00010000") << QByteArray(R"("\ud800\udc00")");
    QTest::newRow("emoji as a pair") << bytes("a😀b") << QByteArray(R"("a\ud83d\ude00b")");
    QTest::newRow("U+10FFFF as a pair") << bytes("\U0010ffff") << QByteArray(R"("\udbff\udfff")");
    QTest::newRow("empty") << QByteArray() << QByteArray(R"("")");
}

void TestJsonText::writesStringsInTheStoreForm()
{
    QFETCH(QByteArray, utf8);
    QFETCH(QByteArray, expected);
    QCOMPARE(bytes(store_json_text(text(str(utf8)))), expected);
    // A member name is written the same way as a value.
    QCOMPARE(bytes(store_json_text(object({{str(utf8), num("1")}}))), "{" + expected + ": 1}");
}

void TestJsonText::writesStructuresCompactlyInStoredOrder()
{
    // One value holds nearly every case: names out of alphabetical order, an empty name, empty
    // containers, all three literals, and number spellings that any conversion to a numeric type
    // would change.
    const JsonValue value = array({
        object({
            {"zeta", num("0")},
            {"alpha", array({num("-12"), num("123456789012345678901234567890"), num("1.5E-3"), num("-0")})},
            {"mid", object({})},
            {"", array({})},
            {"flags", array({JsonValue(true), JsonValue(false), JsonValue()})},
        }),
        text("x"),
        array({array({})}),
    });
    // The form is compact but not minimal: one space follows each comma and each colon, and empty
    // containers have nothing inside their brackets.
    const QByteArray expected
        = R"([{"zeta": 0, "alpha": [-12, 123456789012345678901234567890, 1.5E-3, -0], "mid": {}, "": [], )"
          R"("flags": [true, false, null]}, "x", [[]]])";
    // The three checks use the value, array and object arguments of store_json_text in turn; they
    // must agree on the same content.
    QCOMPARE(bytes(store_json_text(value)), expected);
    QCOMPARE(bytes(store_json_text(*value.asArray())), expected);
    // Cuts the first object out of the expected array text. Position 1 skips the opening bracket,
    // and the index of the comma before "x" equals the object's length plus that one bracket,
    // hence the minus 1.
    QCOMPARE(bytes(store_json_text(*value.asArray()->front().asObject())),
             expected.mid(1, expected.indexOf(R"(, "x")") - 1));
    QCOMPARE(bytes(store_json_text(JsonArray{})), QByteArray("[]"));
    QCOMPARE(bytes(store_json_text(JsonObject{})), QByteArray("{}"));
}

void TestJsonText::writesRecordMembersInProgramOrder()
{
    // The keys value has 20 digits and exceeds 64 bits, so the row also shows that a large integer
    // is written as a bare number and not as a quoted string.
    const Record record = make_record(BigUInt::fromDecimal("98765432109876543210"), std::string("zoë@example.org"),
                                      BigUInt::fromDecimal("12345"), std::string("注释"));
    QCOMPARE(
        bytes(store_json_text(record)),
        QByteArray(
            R"({"keys": 98765432109876543210, "username": "zo\u00eb@example.org", "password": 12345, "inf": "\u6ce8\u91ca"})"));

    // The placeholder carries the same four members, all holding the placeholder text.
    const Record placeholder = placeholder_record();
    QCOMPARE(placeholder.members.size(), std::size_t(4));
    for (std::string_view name : {member::keys, member::username, member::password, member::inf}) {
        const std::string *value = text_member(placeholder, name);
        // QVERIFY2 leaves the test function on failure, so the pointer is not dereferenced below
        // when the member is missing or is not text.
        QVERIFY2(value, name.data());
        QCOMPARE(bytes(*value), bytes("发生错误"));
    }
}

void TestJsonText::appendsToExistingText()
{
    // append_json_text must leave what is already in the string alone and add the JSON directly
    // behind it, with no separator of its own.
    std::string out = "prefix ";
    append_json_text(out, array({num("1"), text("\n")}));
    QCOMPARE(bytes(out), QByteArray(R"(prefix [1, "\n"])"));
}

// Five different ways of not being UTF-8. E6 opens a three-byte sequence that the text ends
// without completing; E9 does the same but is followed by an ordinary character; C0 80 spells NUL
// in two bytes where one suffices; ED A0 80 would decode to U+D800, a surrogate.
void TestJsonText::refusesToWriteTextThatIsNotUtf8_data()
{
    QTest::addColumn<QByteArray>("bad");

    QTest::newRow("cut-off sequence at the end") << QByteArray("abc\xE6");
    QTest::newRow("byte FF at the end") << QByteArray("\xFF");
    QTest::newRow("Latin-1") << QByteArray("caf\xE9!");
    QTest::newRow("overlong NUL") << QByteArray("a\xC0\x80");
    QTest::newRow("encoded surrogate") << QByteArray("\xED\xA0\x80");
}

void TestJsonText::refusesToWriteTextThatIsNotUtf8()
{
    QFETCH(QByteArray, bad);
    // Written, these would come out as escapes the reader refuses, or read past the text.
    QVERIFY(errorOf([&] { store_json_text(text(str(bad))); }));
    // The same bad bytes are tried as a member name, then as the last member of a record, so the
    // refusal has to hold on every path that writes a string.
    QVERIFY(errorOf([&] { store_json_text(object({{str(bad), num("1")}})); }));
    QVERIFY(errorOf([&] { store_json_text(make_record(BigUInt(), "u", BigUInt(), str(bad))); }));
}

// ---------------------------------------------------------------------------------------

void TestJsonText::readsValidTextAndRewritesItCompactly_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("empty store") << QByteArray("[]") << QByteArray("[]");
    QTest::newRow("all white space kinds") << QByteArray(" \t\r\n[ 1 ,\t2\r\n,\n3 ] \n\t ") << QByteArray("[1, 2, 3]");
    QTest::newRow("object spacing") << QByteArray("{ \"a\" :1 ,\"b\"\n:\n{ } , \"c\":[ ]}")
                                    << QByteArray(R"({"a": 1, "b": {}, "c": []})");
    QTest::newRow("member order kept") << QByteArray(R"({"z":1,"b":2,"a":3,"inf":"","keys":4})")
                                       << QByteArray(R"({"z": 1, "b": 2, "a": 3, "inf": "", "keys": 4})");
    QTest::newRow("every escape") << QByteArray(R"(["\"\\\/\b\f\n\r\t\u0041\u00E9\u6CE8\u0000"])")
                                  << QByteArray(R"(["\"\\/\b\f\n\r\tA\u00e9\u6ce8\u0000"])");
    QTest::newRow("surrogate pair escape")
        << QByteArray(R"(["\uD83D\uDE00", "\ud800\udc00"])") << QByteArray(R"(["\ud83d\ude00", "\ud800\udc00"])");
    QTest::newRow("literal non-ASCII") << bytes("[\"注释 zoë 😀\"]")
                                       << QByteArray(R"(["\u6ce8\u91ca zo\u00eb \ud83d\ude00"])");
    QTest::newRow("literal DEL") << QByteArray("[\"\x7f\"]") << QByteArray(R"(["\u007f"])");
    // Numbers are carried as text. The two long integers are 2^64 and one below the lowest signed
    // 64-bit value, while 1e400 and 1e-400 would become infinity and zero as doubles. Rewriting
    // must not turn 1E+5 into 1e5 either.
    QTest::newRow("number forms kept as written")
        << QByteArray("[0, -0, 7, -7, 1.5, -0.25, 1e5, 1E+5, 2.5e-3, -1.0E-0, 18446744073709551616, "
                      "-9223372036854775809, 1e400, 1e-400]")
        << QByteArray("[0, -0, 7, -7, 1.5, -0.25, 1e5, 1E+5, 2.5e-3, -1.0E-0, 18446744073709551616, "
                      "-9223372036854775809, 1e400, 1e-400]");
    // 2147483647 is the largest signed 32-bit value and is still accepted as an exponent in both
    // directions. The rejection table has an exponent beyond it.
    QTest::newRow("largest exponent") << QByteArray("[1e2147483647, -2E-2147483647]")
                                      << QByteArray("[1e2147483647, -2E-2147483647]");
    QTest::newRow("long fraction") << QByteArray("[0." + QByteArray(600, '3') + "]")
                                   << QByteArray("[0." + QByteArray(600, '3') + "]");
    QTest::newRow("literals") << QByteArray("[true,false,null]") << QByteArray("[true, false, null]");
    // The reader takes any JSON value at the top level, not only the array that a store consists
    // of.
    QTest::newRow("top-level string") << QByteArray(R"( "x" )") << QByteArray(R"("x")");
    QTest::newRow("top-level number") << QByteArray(" 42\n") << QByteArray("42");
    QTest::newRow("top-level null") << QByteArray("null") << QByteArray("null");
    // Reading and rewriting text already in store form must give the same bytes, so saving an
    // unchanged store leaves its content as it was.
    QTest::newRow("store form is a fixed point")
        << QByteArray(
               R"([{"keys": 1, "username": "a@b.c", "password": 2, "inf": "\u6ce8"}, {"keys": 0, "username": "", "password": 0, "inf": ""}])")
        << QByteArray(
               R"([{"keys": 1, "username": "a@b.c", "password": 2, "inf": "\u6ce8"}, {"keys": 0, "username": "", "password": 0, "inf": ""}])");
}

void TestJsonText::readsValidTextAndRewritesItCompactly()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    QCOMPARE(rewritten(input), expected);
}

// Unlike the rewriting rows, these look at the decoded bytes themselves, so an error that the
// writer happened to undo would still show.
void TestJsonText::decodesStrings_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QByteArray>("utf8");

    QTest::newRow("plain") << QByteArray(R"("abc")") << QByteArray("abc");
    QTest::newRow("short escapes") << QByteArray(R"("\"\\\/\b\f\n\r\t")") << QByteArray("\"\\/\b\f\n\r\t");
    QTest::newRow("u escapes, either case") << QByteArray(R"("\u0041\u00e9\u00E9\u6ce8")") << bytes("A\u00e9\u00e9注");
    // The decoded text contains a real NUL byte, so it has to be handled with its length and never
    // as a C string.
    QTest::newRow("escaped NUL kept") << QByteArray(R"("a\u0000b")") << QByteArray("a\0b", 3);
    QTest::newRow("surrogate pair") << QByteArray(R"("\ud83d\ude00")") << bytes("😀");
    QTest::newRow("highest pair") << QByteArray(R"("\udbff\udfff")") << bytes("\U0010ffff");
    QTest::newRow("literal CJK") << bytes("\"发生错误\"") << bytes("发生错误");
    QTest::newRow("literal four-byte") << bytes("\"𝄞\"") << bytes("𝄞");
    // The single escape sits between two plain runs of 5000 bytes, so the text before it, the
    // decoded character and the text after it must all be joined without loss.
    QTest::newRow("long text with escapes")
        << QByteArray("\"" + QByteArray(5000, 'x') + "\\n" + QByteArray(5000, 'y') + "\"")
        << QByteArray(QByteArray(5000, 'x') + "\n" + QByteArray(5000, 'y'));
}

void TestJsonText::decodesStrings()
{
    QFETCH(QByteArray, json);
    QFETCH(QByteArray, utf8);

    const JsonValue value = parse_json(str(json), "kernwl.ini");
    QVERIFY(value.asString());
    QCOMPARE(bytes(*value.asString()), utf8);

    // The same text as a member name decodes the same way.
    const JsonValue holder = parse_json(str("{" + json + ": 1}"), "kernwl.ini");
    QVERIFY(holder.asObject());
    // Exactly one member shows that the name was read whole, before its bytes are compared.
    QCOMPARE(holder.asObject()->members.size(), std::size_t(1));
    QCOMPARE(bytes(holder.asObject()->members.front().name), utf8);
}

void TestJsonText::keepsEveryDigitOfLongNumbers_data()
{
    QTest::addColumn<QByteArray>("token");

    QTest::newRow("just past 64 bits") << QByteArray("18446744073709551616");
    // The largest double has 309 digits before the point, so a 320-digit integer cannot pass
    // through one even approximately.
    QTest::newRow("past the double range") << QByteArray::fromStdString(long_decimal(320));
    // Joined as bytes: "-" + a std::string is taken by GCC 12 at -O3 for an overlapping copy
    // of 2^63 bytes (a false -Wrestrict).
    QTest::newRow("negative, 400 digits") << "-" + QByteArray::fromStdString(long_decimal(400));
    QTest::newRow("20000 digits") << QByteArray::fromStdString(long_decimal(20000));

    // What a 300-byte password masks to: the largest value of 300 bytes has 723 digits.
    std::vector<unsigned char> all_ones(300, 0xFF);
    // 300 bytes of FF make 2^2400 - 1, and 2400 times log10(2) is about 722.5, hence 723 digits.
    // With all bytes alike, the byte order does not affect the result.
    const std::string masked = BigUInt::fromBytesLE(all_ones).toDecimal();
    QCOMPARE(masked.size(), std::size_t(723));
    QTest::newRow("300-byte password") << QByteArray::fromStdString(masked);
}

void TestJsonText::keepsEveryDigitOfLongNumbers()
{
    QFETCH(QByteArray, token);

    // The token is placed as two member values and as a bare array element. The text around it
    // already follows the store's spacing, which lets the rewrite be compared with the input
    // itself further down.
    const QByteArray input = R"([{"keys": )" + token + R"(, "password": )" + token + R"(}, )" + token + "]";
    const JsonValue value = parse_json(str(input), "kernwl.ini");
    const JsonArray *elements = value.asArray();
    QVERIFY(elements);
    QCOMPARE(elements->size(), std::size_t(2));
    const JsonObject *record = elements->front().asObject();
    QVERIFY(record);
    for (std::string_view name : {member::keys, member::password}) {
        const JsonValue *member = record->find(name);
        QVERIFY(member && member->asNumber());
        QCOMPARE(bytes(member->asNumber()->token), token);
    }
    QVERIFY(elements->back().asNumber());
    QCOMPARE(bytes(elements->back().asNumber()->token), token);
    QCOMPARE(bytes(store_json_text(value)), input);

    // BigUInt has no sign, so the negative row stops before this block, and so does the
    // 20000-digit row. The remaining rows go through number_member and must give back the same
    // decimal text.
    if (!token.startsWith('-') && token.size() <= 10000) {
        // The program's own numbers come back as the same integer; longer ones are never
        // unmasked (the hostile records test).
        QCOMPARE(number_member(*record, member::password).toDecimal(), token.toStdString());
        QVERIFY(number_member(*record, member::keys) == BigUInt::fromDecimal(token.toStdString()));
    }
}

// When a name repeats, the later value replaces the earlier one but stays in the earlier one's
// place: {"a": 1, "b": 2, "a": 3} becomes {"a": 3, "b": 2}, not {"b": 2, "a": 3}.
void TestJsonText::keepsLastValueOfDuplicateNamesAtFirstPosition_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("twice") << QByteArray(R"({"a": 1, "b": 2, "a": 3})") << QByteArray(R"({"a": 3, "b": 2})");
    QTest::newRow("three times") << QByteArray(R"({"a":1,"a":"two","x":0,"a":[3]})")
                                 << QByteArray(R"({"a": [3], "x": 0})");
    QTest::newRow("two names repeated") << QByteArray(R"({"p":1,"q":2,"q":3,"p":4,"r":5})")
                                        << QByteArray(R"({"p": 4, "q": 3, "r": 5})");
    // Replacement works per object. The outer k first holds 1 and then the inner object, whose own
    // two k members reduce to 3 separately.
    QTest::newRow("inside a nested object")
        << QByteArray(R"([{"o": {"k": 1, "k": {"k": 2, "k": 3}}}])") << QByteArray(R"([{"o": {"k": {"k": 3}}}])");
    QTest::newRow("escaped spelling of the same name")
        << QByteArray(R"({"inf": 1, "\u0069nf": 2})") << QByteArray(R"({"inf": 2})");

    // A large object, so that objects of every size are covered.
    QByteArray big = "{";
    QByteArray bigExpected = "{";
    // Builds k0 to k39 in both texts. The input gives k7 its own number here and leaves a trailing
    // comma for the repeated k7 added after the loop; the expected text already has "late" in
    // eighth place and closes after k39.
    for (int i = 0; i < 40; ++i) {
        big += "\"k" + QByteArray::number(i) + "\": " + QByteArray::number(i) + ", ";
        bigExpected
            += "\"k" + QByteArray::number(i) + "\": " + (i == 7 ? QByteArray("\"late\"") : QByteArray::number(i));
        bigExpected += i == 39 ? "}" : ", ";
    }
    big += "\"k7\": \"late\"}";
    QTest::newRow("40 members, one repeated at the end") << big << bigExpected;
}

void TestJsonText::keepsLastValueOfDuplicateNamesAtFirstPosition()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    QCOMPARE(rewritten(input), expected);
}

// Each row fixes the complete message, including the position. Positions count bytes from zero,
// not characters, so a three-byte character before the error moves it by three.
void TestJsonText::rejectsInvalidText_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("message");

    const auto json = [](int at, const char *reason) {
        return QStringLiteral("kernwl.ini: not valid JSON at byte %1 (%2)").arg(at).arg(QString::fromLatin1(reason));
    };
    const auto utf = [](int at) { return QStringLiteral("kernwl.ini: not valid UTF-8 at byte %1").arg(at); };

    QTest::newRow("byte-order mark") << QByteArray(
        "\xEF\xBB\xBF[]") << QStringLiteral("kernwl.ini: starts with a byte-order mark, which a JSON text may not");
    // FF can never occur in UTF-8, so the first byte is already refused. The explicit length keeps
    // the NUL bytes in the input.
    QTest::newRow("UTF-16 text") << QByteArray("\xFF\xFE[\0]\0", 6) << utf(0);

    // Input that ends too early is reported at its own length, one past the last byte: 0 for empty
    // text, 5 for the five bytes of "[1, 2".
    QTest::newRow("empty") << QByteArray() << json(0, "incomplete JSON");
    QTest::newRow("white space only") << QByteArray(" \n\t") << json(3, "incomplete JSON");
    QTest::newRow("unfinished array") << QByteArray("[1, 2") << json(5, "incomplete JSON");
    QTest::newRow("unfinished string") << QByteArray(R"(["abc)") << json(5, "incomplete JSON");
    QTest::newRow("trailing comma in array") << QByteArray("[1,]") << json(3, "syntax error");
    QTest::newRow("trailing comma in object") << QByteArray(R"({"a":1,})") << json(7, "syntax error");
    QTest::newRow("missing colon") << QByteArray(R"({"a" 1})") << json(5, "syntax error");
    QTest::newRow("name not a string") << QByteArray("{1: 2}") << json(1, "syntax error");
    // A leading 0 is a complete number on its own, so the error is at the digit after it, where a
    // comma or bracket would have to follow.
    QTest::newRow("leading zero") << QByteArray("[01]") << json(2, "syntax error");
    QTest::newRow("plus sign") << QByteArray("[+1]") << json(1, "syntax error");
    QTest::newRow("bare fraction") << QByteArray("[.5]") << json(1, "syntax error");
    QTest::newRow("no fraction digits") << QByteArray("[1.]") << json(3, "syntax error");
    QTest::newRow("no exponent digits") << QByteArray("[1e]") << json(3, "syntax error");
    QTest::newRow("NaN") << QByteArray("[NaN]") << json(1, "syntax error");
    QTest::newRow("single quotes") << QByteArray("['a']") << json(1, "syntax error");
    // A misspelt literal is reported at its first letter, not at the point where the spelling goes
    // wrong.
    QTest::newRow("misspelt literal") << QByteArray("[tru]") << json(1, "syntax error");
    QTest::newRow("comment") << QByteArray("// note\n[]") << json(0, "syntax error");
    QTest::newRow("raw control character in text") << QByteArray("[\"a\x01\"]") << json(3, "syntax error");
    QTest::newRow("raw line break in text") << QByteArray("[\"a\nb\"]") << json(3, "syntax error");
    // The position is that of the letter after the backslash. In the next row it is the G itself,
    // the third of the four hex digits.
    QTest::newRow("unknown escape") << QByteArray(R"(["\x41"])") << json(3, "syntax error");
    QTest::newRow("bad hex digit") << QByteArray(R"(["\u12G4"])") << json(6, "expected hex digit");
    // Refused because texts are kept as UTF-8: named as what they are, not as a typo.
    QTest::newRow("lone high surrogate escape")
        << QByteArray(R"(["\ud800"])") << json(8, "a UTF-16 surrogate escape without its pair");
    QTest::newRow("lone low surrogate escape")
        << QByteArray(R"(["\udc00"])") << json(8, "a UTF-16 surrogate escape without its pair");
    QTest::newRow("high surrogate, then no low one")
        << QByteArray(R"(["\uD83D\u0041"])") << json(10, "a UTF-16 surrogate escape without its pair");
    // The position is that of the last exponent digit: the ten nines fill bytes 3 to 12.
    QTest::newRow("exponent beyond the reader's range")
        << QByteArray("[1e9999999999]") << json(12, "exponent too large");

    QTest::newRow("second value") << QByteArray("[] []") << json(3, "unexpected content after the value");
    // The NUL counts as content because the length is given; text after the value is refused even
    // when it would be invisible on screen.
    QTest::newRow("NUL after the store") << QByteArray("[]\0", 3) << json(2, "unexpected content after the value");
    QTest::newRow("letter after the store") << QByteArray("[]x") << json(2, "unexpected content after the value");
    QTest::newRow("extra closing bracket")
        << QByteArray(R"({"a": 1}})") << json(8, "unexpected content after the value");
    QTest::newRow("comma after white space") << QByteArray("[1] \n,") << json(5, "unexpected content after the value");

    // For bad UTF-8 the position is the first byte of the faulty sequence, even when a later byte
    // is what breaks it. In the cut-off rows that is the lead byte at 2, although the sequence
    // fails further on.
    QTest::newRow("overlong NUL") << QByteArray("[\"\xC0\x80\"]") << utf(2);
    QTest::newRow("overlong three-byte") << QByteArray("[\"\xE0\x80\xAF\"]") << utf(2);
    QTest::newRow("encoded surrogate") << QByteArray("[\"\xED\xA0\x80\"]") << utf(2);
    QTest::newRow("above U+10FFFF") << QByteArray("[\"\xF4\x90\x80\x80\"]") << utf(2);
    QTest::newRow("lone continuation byte") << QByteArray("[\"a\x80\"]") << utf(3);
    QTest::newRow("byte FF") << QByteArray("[\"\xFF\"]") << utf(2);
    QTest::newRow("cut-off sequence") << QByteArray("[\"\xE6\xB3\"]") << utf(2);
    QTest::newRow("cut-off at the end of the text") << QByteArray("[\"\xF0\x9F\x98") << utf(2);
    QTest::newRow("bad byte outside text") << QByteArray("[\xFF]") << utf(1);
    // The valid three-byte character fills bytes 8 to 10, so the broken sequence starts at byte
    // 15. Counting characters instead would give 13.
    QTest::newRow("bad byte after good text") << QByteArray("[\"ok\", \"\xE6\xB3\xA8\", \"\xF0\x9F\x98\"]") << utf(15);
    // Whichever fault comes first in the text is reported. The stray bracket at 3 precedes the bad
    // byte at 4, so this is a syntax error and not a UTF-8 error.
    QTest::newRow("syntax error before a bad byte") << QByteArray("[1,]\xFF") << json(3, "syntax error");
    QTest::newRow("bad byte in a member name") << QByteArray("{\"\xC3\x28\": 1}") << utf(2);
}

void TestJsonText::rejectsInvalidText()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, message);
    const auto error = errorOf([&] { parse_json(str(input), "kernwl.ini"); });
    // An accepted text leaves no error to read, so this check has to come before the dereference
    // in the comparison.
    QVERIFY2(error, "the text was accepted");
    QCOMPARE(*error, message);
}

void TestJsonText::acceptsNestingUpToTheLimit()
{
    const std::string arrays = repeated("[", kMaxJsonDepth) + repeated("]", kMaxJsonDepth);
    QCOMPARE(store_json_text(parse_json(arrays, "kernwl.ini")), arrays);

    // The innermost {} is a level too, so one wrapper fewer than the limit gives exactly the
    // limit. The wrappers use the store's spacing, which makes the rewritten text equal to the
    // input.
    const std::string objects = repeated(R"({"a": )", kMaxJsonDepth - 1) + "{}" + repeated("}", kMaxJsonDepth - 1);
    QCOMPARE(store_json_text(parse_json(objects, "kernwl.ini")), objects);
}

void TestJsonText::rejectsNestingBeyondTheLimit_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("at");

    // Brackets take one byte each and positions start at zero, so the first bracket beyond the
    // limit is at the limit's own value.
    QTest::newRow("one level too many") << bytes(repeated("[", kMaxJsonDepth + 1) + repeated("]", kMaxJsonDepth + 1))
                                        << int(kMaxJsonDepth);
    // Each {"a": opening is 5 bytes for one level. At a limit of 1000 the inner {} is the level
    // too many and starts at byte 5000.
    QTest::newRow("objects one level too many")
        << bytes(repeated(R"({"a":)", kMaxJsonDepth) + "{}" + repeated("}", kMaxJsonDepth)) << int(5 * kMaxJsonDepth);
    // None of these brackets is closed, yet the expected error is the depth and not incomplete
    // JSON: the reader has to stop at the limit instead of going on to the end of the text.
    QTest::newRow("200000 open brackets") << bytes(repeated("[", 200000)) << int(kMaxJsonDepth);
    // Each piece is 5 bytes but opens two levels, an array and an object. With a limit of 1000,
    // 500 pieces use it up and the next bracket is at byte 2500. The halving is exact only for an
    // even limit.
    QTest::newRow("200000 mixed openings") << bytes(repeated(R"([{"":)", 100000)) << int(5 * kMaxJsonDepth / 2);
}

void TestJsonText::rejectsNestingBeyondTheLimit()
{
    QFETCH(QByteArray, input);
    QFETCH(int, at);
    const auto error = errorOf([&] { parse_json(str(input), "kernwl.ini"); });
    QVERIFY2(error, "the text was accepted");
    // The message spells out 1000 while the positions are computed from kMaxJsonDepth, so a change
    // to the limit has to be carried over to this text as well.
    QCOMPARE(*error, QStringLiteral("kernwl.ini: not valid JSON at byte %1 (nested deeper than 1000 levels)").arg(at));
}

// ---------------------------------------------------------------------------------------

void TestJsonText::comparesValues_data()
{
    QTest::addColumn<QByteArray>("a");
    QTest::addColumn<QByteArray>("b");
    QTest::addColumn<bool>("equal");

    const QByteArray record = R"({"keys": 17, "username": "a@b.c", "password": 42, "inf": "\u6ce8"})";
    QTest::newRow("record, same order") << record << record << true;
    QTest::newRow("record, other member order")
        << record << QByteArray(R"({"inf": "注", "password": 42, "username": "a@b.c", "keys": 17})") << true;
    QTest::newRow("record, member missing")
        << record << QByteArray(R"({"keys": 17, "username": "a@b.c", "password": 42})") << false;
    QTest::newRow("record, extra member")
        << record << QByteArray(R"({"keys": 17, "username": "a@b.c", "password": 42, "inf": "\u6ce8", "x": 1})")
        << false;
    // With equal member counts, comparing sizes is not enough; inf has to be looked up in the
    // other object, and names are case-sensitive.
    QTest::newRow("record, other name same count")
        << record << QByteArray(R"({"keys": 17, "username": "a@b.c", "password": 42, "Inf": "\u6ce8"})") << false;
    QTest::newRow("record, other password")
        << record << QByteArray(R"({"keys": 17, "username": "a@b.c", "password": 43, "inf": "\u6ce8"})") << false;
    QTest::newRow("record, username differs in case")
        << record << QByteArray(R"({"keys": 17, "username": "A@b.c", "password": 42, "inf": "\u6ce8"})") << false;
    QTest::newRow("record, number in place of text")
        << QByteArray(R"({"inf": "1"})") << QByteArray(R"({"inf": 1})") << false;

    // Both texts display as the same accented letter but have different bytes. No Unicode
    // normalisation takes place, so they are unequal.
    QTest::newRow("texts byte for byte: composed vs decomposed")
        << QByteArray(R"("\u00e9")") << QByteArray(R"("e\u0301")") << false;
    QTest::newRow("texts: escaped vs literal") << QByteArray(R"("\u00e9")") << bytes("\"\u00e9\"") << true;
    QTest::newRow("texts: trailing space") << QByteArray(R"("a")") << QByteArray(R"("a ")") << false;
    QTest::newRow("texts: embedded NUL") << QByteArray(R"("a\u0000b")") << QByteArray(R"("a\u0000c")") << false;

    QTest::newRow("zero and minus zero") << QByteArray("0") << QByteArray("-0") << true;
    QTest::newRow("fraction with trailing zero") << QByteArray("1.5") << QByteArray("1.50") << true;
    QTest::newRow("fraction vs exponent") << QByteArray("1.5") << QByteArray("15e-1") << true;
    QTest::newRow("integer vs exponent") << QByteArray("100") << QByteArray("1E2") << true;
    QTest::newRow("integer vs fraction") << QByteArray("7") << QByteArray("7.000") << true;
    QTest::newRow("minus zero fraction") << QByteArray("-0.0e5") << QByteArray("0") << true;
    QTest::newRow("sign matters") << QByteArray("5") << QByteArray("-5") << false;
    QTest::newRow("negative fractions") << QByteArray("-2.5") << QByteArray("-25e-1") << true;
    // As doubles both sides would be infinity, and in the next row both would be zero. Unequal
    // results there require comparing the decimal digits and exponents themselves.
    QTest::newRow("huge values differ") << QByteArray("1e400") << QByteArray("2e400") << false;
    QTest::newRow("tiny values differ") << QByteArray("1e-400") << QByteArray("3e-400") << false;
    QTest::newRow("huge values equal") << QByteArray("1e400") << QByteArray("10e399") << true;
    // Both sides round to the same double. So do the integers in the next row, 2^53 + 1 and 2^53.
    QTest::newRow("fractions beyond double precision")
        << QByteArray("0.1") << QByteArray("0.10000000000000000001") << false;
    QTest::newRow("integers beyond double precision")
        << QByteArray("9007199254740993") << QByteArray("9007199254740992") << false;
    const QByteArray longNumber = QByteArray::fromStdString(long_decimal(723));
    QByteArray otherLongNumber = longNumber;
    // Changes only the last digit and guarantees that it differs. The 723-digit number ends in 3,
    // so the copy ends in 1.
    otherLongNumber.back() = otherLongNumber.back() == '1' ? '2' : '1';
    QTest::newRow("723 digits, equal") << longNumber << longNumber << true;
    QTest::newRow("723 digits, last digit differs") << longNumber << otherLongNumber << false;
    // Appending a zero and appending e1 both multiply by ten, so the two spellings are equal even
    // at this length.
    QTest::newRow("723 digits vs its exponent form") << longNumber + "0" << longNumber + "e1" << true;

    QTest::newRow("null vs false") << QByteArray("null") << QByteArray("false") << false;
    QTest::newRow("true vs true") << QByteArray("true") << QByteArray("true") << true;
    QTest::newRow("array order matters") << QByteArray("[1, 2]") << QByteArray("[2, 1]") << false;
    QTest::newRow("array length matters") << QByteArray("[1]") << QByteArray("[1, 1]") << false;
    // Both rules apply at depth: the members of the inner object are swapped, and 2 is compared
    // with 2.0 inside an array.
    QTest::newRow("nested member order ignored")
        << QByteArray(R"([{"a": {"x": 1, "y": [2]}}])") << QByteArray(R"([{"a": {"y": [2.0], "x": 1}}])") << true;
    QTest::newRow("empty object vs empty array") << QByteArray("{}") << QByteArray("[]") << false;
}

void TestJsonText::comparesValues()
{
    QFETCH(QByteArray, a);
    QFETCH(QByteArray, b);
    QFETCH(bool, equal);
    const JsonValue va = parse_json(str(a), "a");
    const JsonValue vb = parse_json(str(b), "b");
    QCOMPARE(va == vb, equal);
    // Equality is checked from both sides, since a comparison that walks only the left object's
    // members could miss an extra one on the right.
    QCOMPARE(vb == va, equal);
    if (va.asObject() && vb.asObject()) {
        // Objects can also be compared directly, without the value around them, and that has to
        // give the same answer.
        QCOMPARE(*va.asObject() == *vb.asObject(), equal);
    }
}

// Generates a main function without any GUI application, so the test runs without a display. The
// .moc include after it is needed because a class with Q_OBJECT is defined in this source file and
// not in a header.
QTEST_GUILESS_MAIN(TestJsonText)
#include "tst_json_text.moc"
