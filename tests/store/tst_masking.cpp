// Password masking and the unlimited integers that hold a masked password and its pad.

#include "store_test_support.h"

#include "store/error.h"
#include "store/json/json_reader.h"
#include "store/json/json_writer.h"
#include "store/records/big_uint.h"
#include "store/records/masking.h"
#include "store/records/record.h"

#include <QTest>

#include <algorithm>
#include <vector>

using namespace quillock;
using namespace quillock::testing;

namespace {

// Each char converts to unsigned char modulo 256, so '\xFF' arrives as 255 whether plain char is
// signed or not. Going by the array's iterators keeps zero bytes inside and at the end.
std::vector<unsigned char> uchars(const QByteArray &bytes)
{
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

BigUInt from_bytes(const QByteArray &bytes) { return BigUInt::fromBytesLE(uchars(bytes)); }

QByteArray to_bytes(const BigUInt &value, std::size_t width)
{
    const std::vector<unsigned char> out = value.toBytesLE(width);
    return QByteArray(reinterpret_cast<const char *>(out.data()), static_cast<qsizetype>(out.size()));
}

} // namespace

// Qt Test runs each private slot as a test and, where a slot with the same name plus _data exists,
// runs the test once per row that slot adds. The first group pins down the number type on its own;
// the second relies on it, since a masked password is the password's bytes, read as a
// little-endian number, XORed with its pad.
class TestMasking : public QObject {
    Q_OBJECT

private slots:
    // ---- BigUInt ----
    void fromDecimalAcceptsJsonIntegers_data();
    void fromDecimalAcceptsJsonIntegers();
    void fromDecimalRejectsAnythingElse_data();
    void fromDecimalRejectsAnythingElse();
    void convertsLittleEndianBytes_data();
    void convertsLittleEndianBytes();
    void copiesAndMovesKeepTheValue_data();
    void copiesAndMovesKeepTheValue();

    // ---- masking ----
    void emptyPasswordIsZeroAndZero();
    void roundTrips_data();
    void roundTrips();
    void trailingNulCharactersAreDropped_data();
    void trailingNulCharactersAreDropped();
    void padWithZeroHighByteRoundTrips_data();
    void padWithZeroHighByteRoundTrips();
    void rejectsBytesThatAreNotUtf8_data();
    void rejectsBytesThatAreNotUtf8();
    void padsAreFreshAndFullLength();
    void longestPasswordComesBackFromTheStoreForm();
};

// ---------------------------------------------------------------------------------------

void TestMasking::fromDecimalAcceptsJsonIntegers_data()
{
    // Column names and types must match the QFETCH lines of the test; Qt Test looks them up at run
    // time, so a mismatch compiles and then fails the run.
    QTest::addColumn<QByteArray>("digits");
    QTest::addColumn<QByteArray>("decimal");

    QTest::newRow("zero") << QByteArray("0") << QByteArray("0");
    // -0 is a valid JSON integer, so it is taken, and it comes back out as plain 0: the value
    // keeps no sign.
    QTest::newRow("minus zero") << QByteArray("-0") << QByteArray("0");
    QTest::newRow("seven") << QByteArray("7") << QByteArray("7");
    QTest::newRow("ten") << QByteArray("10") << QByteArray("10");
    QTest::newRow("ends in zeros") << QByteArray("1000000") << QByteArray("1000000");
    QTest::newRow("2^64") << QByteArray("18446744073709551616") << QByteArray("18446744073709551616");
    // 9, then 721 zeros, then 1 makes 723 digits. The nonzero digits at both ends show a value cut
    // short or rounded, and the long run of zeros shows a conversion that drops zeros in the
    // middle of a number.
    const QByteArray long723 = QByteArray("9") + QByteArray(721, '0') + "1";
    QTest::newRow("723 digits") << long723 << long723;
}

void TestMasking::fromDecimalAcceptsJsonIntegers()
{
    QFETCH(QByteArray, digits);
    QFETCH(QByteArray, decimal);
    const BigUInt value = BigUInt::fromDecimal(str(digits));
    QCOMPARE(bytes(value.toDecimal()), decimal);
    QCOMPARE(value.isZero(), decimal == "0");
}

void TestMasking::fromDecimalRejectsAnythingElse_data()
{
    QTest::addColumn<QByteArray>("digits");

    QTest::newRow("empty") << QByteArray();
    // A reader that guesses the base from the prefix would take 017 as 15 without complaint,
    // whereas 09 below would fail there or stop after the 0. Both must be refused, as JSON allows
    // no leading zero.
    QTest::newRow("leading zero, would be octal") << QByteArray("017");
    QTest::newRow("leading zero, not octal") << QByteArray("09");
    QTest::newRow("double zero") << QByteArray("00");
    QTest::newRow("minus one") << QByteArray("-1");
    QTest::newRow("minus double zero") << QByteArray("-00");
    QTest::newRow("minus minus zero") << QByteArray("--0");
    QTest::newRow("lone minus") << QByteArray("-");
    QTest::newRow("plus") << QByteArray("+1");
    QTest::newRow("fraction") << QByteArray("1.0");
    QTest::newRow("exponent") << QByteArray("1e3");
    QTest::newRow("hexadecimal") << QByteArray("0x1F");
    QTest::newRow("letters after digits") << QByteArray("12ab");
    QTest::newRow("leading space") << QByteArray(" 1");
    QTest::newRow("trailing space") << QByteArray("1 ");
    // The literal is split so that the escape ends at \0: written as one, "\02" would be a single
    // octal escape and the array would not hold 1, NUL, 2. The explicit size 3 keeps the part
    // after the NUL.
    QTest::newRow("NUL inside") << QByteArray("1\0"
                                              "2",
                                              3);
    // U+0661 is the Arabic-Indic digit one. A digit test that knows Unicode would accept it, but
    // JSON numbers use ASCII digits alone.
    QTest::newRow("non-ASCII digit") << bytes("\u0661");
}

void TestMasking::fromDecimalRejectsAnythingElse()
{
    QFETCH(QByteArray, digits);
    QString read;
    const auto error = errorOf([&] { read = QString::fromStdString(BigUInt::fromDecimal(str(digits)).toDecimal()); });
    QVERIFY2(error, qPrintable("read as " + read));
}

void TestMasking::convertsLittleEndianBytes_data()
{
    QTest::addColumn<QByteArray>("littleEndian");
    QTest::addColumn<QByteArray>("decimal");
    QTest::addColumn<int>("bits");

    QTest::newRow("no bytes") << QByteArray() << QByteArray("0") << 0;
    QTest::newRow("zero byte") << QByteArray(1, '\0') << QByteArray("0") << 0;
    QTest::newRow("one") << QByteArray("\x01") << QByteArray("1") << 1;
    // The first byte is the lowest: 0x00 + 0x01 * 256 = 256, which is binary 1 followed by eight
    // zeros and so 9 bits long.
    QTest::newRow("256") << QByteArray("\x00\x01", 2) << QByteArray("256") << 9;
    QTest::newRow("zero high bytes") << QByteArray("\x01\x00\x00", 3) << QByteArray("1") << 1;
    // The second letter is the higher byte: 0x62 * 256 + 0x61 = 25185. The top byte 0x62 needs 7
    // bits, so the length is 8 + 7 = 15.
    QTest::newRow("ASCII 'ab'") << QByteArray("ab") << QByteArray("25185") << 15; // 0x6261
    QTest::newRow("2^64 - 1") << QByteArray(8, '\xFF') << QByteArray("18446744073709551615") << 64;
    QTest::newRow("2^64") << QByteArray("\0\0\0\0\0\0\0\0\x01", 9) << QByteArray("18446744073709551616") << 65;
}

void TestMasking::convertsLittleEndianBytes()
{
    QFETCH(QByteArray, littleEndian);
    QFETCH(QByteArray, decimal);
    QFETCH(int, bits);

    const BigUInt value = from_bytes(littleEndian);
    QCOMPARE(bytes(value.toDecimal()), decimal);
    QCOMPARE(value.bitLength(), std::size_t(bits));
    QVERIFY(BigUInt::fromDecimal(str(decimal)) == value);

    // Back to bytes: exactly the width asked for, padded with zero bytes at the high end.
    const std::size_t width = static_cast<std::size_t>(littleEndian.size()) + 3;
    QCOMPARE(to_bytes(value, width), littleEndian + QByteArray(3, '\0'));
    // Rounds the bit length up to whole bytes: 9 bits give (9 + 7) / 8 = 2, and zero gives 0, so
    // the last comparison then expects no bytes at all. This is the narrowest width that still
    // holds the value.
    const std::size_t significant = (value.bitLength() + 7) / 8;
    QCOMPARE(to_bytes(value, significant), littleEndian.left(qsizetype(significant)));
}

// A copy holds the same number and stays apart from the original; a BigUInt moved from
// is zero and still usable. Zero made by default, read as "-0" and computed all behave alike.
void TestMasking::copiesAndMovesKeepTheValue_data()
{
    QTest::addColumn<QByteArray>("decimal"); // empty: made by default

    QTest::newRow("made by default") << QByteArray();
    QTest::newRow("minus zero") << QByteArray("-0");
    QTest::newRow("small") << QByteArray("255");
    QTest::newRow("150 digits") << QByteArray("7").repeated(150);
}

void TestMasking::copiesAndMovesKeepTheValue()
{
    QFETCH(QByteArray, decimal);
    const BigUInt original = decimal.isEmpty() ? BigUInt() : BigUInt::fromDecimal(str(decimal));
    const QByteArray expected = decimal.isEmpty() || decimal == "-0" ? QByteArray("0") : decimal;
    const BigUInt other = BigUInt::fromDecimal("123456789");

    BigUInt copy = original;
    QVERIFY(copy == original);
    copy = copy ^ other; // changes the copy only
    QCOMPARE(bytes(original.toDecimal()), expected);
    QVERIFY(copy == (original ^ other));
    copy = original;
    QCOMPARE(bytes(copy.toDecimal()), expected);
    // Going through a reference makes this a real self-assignment. An assignment that freed its
    // own digits before copying them would lose the value here.
    const BigUInt &self = copy;
    copy = self;
    QCOMPARE(bytes(copy.toDecimal()), expected);

    BigUInt moved = std::move(copy);
    QCOMPARE(bytes(moved.toDecimal()), expected);
    QVERIFY(copy.isZero()); // moved from: zero
    QCOMPARE(bytes(copy.toDecimal()), QByteArray("0"));
    QVERIFY((copy ^ other) == other);
    copy = std::move(moved);
    QCOMPARE(bytes(copy.toDecimal()), expected);

    QCOMPARE(original.isZero(), expected == "0");
    QCOMPARE(original.bitLength() == 0, expected == "0");
    QVERIFY((original ^ original).isZero());
    QVERIFY((original ^ BigUInt()) == original);
    if (expected == "0")
        QCOMPARE(to_bytes(original, 2), QByteArray(2, '\0'));
}

// ---------------------------------------------------------------------------------------

void TestMasking::emptyPasswordIsZeroAndZero()
{
    // A password of zero bytes needs a pad of zero bytes, so both numbers are zero, and decrypting
    // zero with zero gives back the empty string.
    const MaskedPassword masked = encrypt("");
    QVERIFY(masked.masked.isZero());
    QVERIFY(masked.pad.isZero());
    QCOMPARE(decrypt(BigUInt(), BigUInt()), std::string());
    QVERIFY(random_secrets(0).isZero());

    // Stored as the digits 0 and read back as the empty password.
    const Record record = make_record(masked.pad, "u", masked.masked, "");
    QCOMPARE(bytes(store_json_text(record)), QByteArray(R"({"keys": 0, "username": "u", "password": 0, "inf": ""})"));
}

void TestMasking::roundTrips_data()
{
    QTest::addColumn<QByteArray>("password");

    QTest::newRow("one letter") << QByteArray("a");
    QTest::newRow("ASCII phrase") << QByteArray("correct horse battery staple");
    QTest::newRow("every printable ASCII") << QByteArray(
        " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~");
    QTest::newRow("six CJK characters") << bytes("密码很安全吗");
    QTest::newRow("mixed scripts") << bytes("Pässwört-密码-пароль");
    QTest::newRow("four-byte characters") << bytes("😀𝄞");
    QTest::newRow("control characters") << QByteArray("\t\x01\x7f");
    // The NUL survives here because a nonzero byte follows it: a, NUL, b is the number 0x620061,
    // whose zero byte lies in the middle.
    QTest::newRow("NUL inside") << QByteArray("a\0b", 3);
    QTest::newRow("leading NUL") << QByteArray("\0x", 2);
    QTest::newRow("300 bytes") << QByteArray(300, '\x7e');
}

void TestMasking::roundTrips()
{
    QFETCH(QByteArray, password);
    const MaskedPassword masked = encrypt(str(password));

    const std::size_t bits = 8 * static_cast<std::size_t>(password.size());
    QVERIFY(masked.pad.bitLength() <= bits);
    QVERIFY(masked.masked.bitLength() <= bits);
    QVERIFY((masked.masked ^ masked.pad) == from_bytes(password));
    QCOMPARE(bytes(decrypt(masked.masked, masked.pad)), password);

    // Through the store's text form and back, as a lookup does it.
    const Record record = make_record(masked.pad, "user", masked.masked, "");
    const JsonValue read = parse_json(store_json_text(JsonArray{JsonValue(record)}), "kernwl.ini");
    const JsonObject &stored = *read.asArray()->front().asObject();
    QCOMPARE(bytes(decrypt(number_member(stored, member::password), number_member(stored, member::keys))), password);
}

void TestMasking::trailingNulCharactersAreDropped_data()
{
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QByteArray>("decrypted");

    // The last byte of the password is the highest of the number, and a number has no record of
    // leading zeros: 61 62 00 is 0x006261 = 25185, the same as "ab". Four NULs are simply zero,
    // hence the empty password.
    QTest::newRow("one trailing NUL") << QByteArray("ab\0", 3) << QByteArray("ab");
    QTest::newRow("several trailing NULs") << QByteArray("ab\0\0\0", 5) << QByteArray("ab");
    QTest::newRow("NUL inside and at the end") << QByteArray("a\0b\0", 4) << QByteArray("a\0b", 3);
    QTest::newRow("CJK then NUL") << bytes("密码") + QByteArray(1, '\0') << bytes("密码");
    QTest::newRow("only NULs") << QByteArray(4, '\0') << QByteArray();
}

void TestMasking::trailingNulCharactersAreDropped()
{
    QFETCH(QByteArray, password);
    QFETCH(QByteArray, decrypted);
    const MaskedPassword masked = encrypt(str(password));
    QCOMPARE(bytes(decrypt(masked.masked, masked.pad)), decrypted);
}

void TestMasking::padWithZeroHighByteRoundTrips_data()
{
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QByteArray>("pad");

    // Two characters of three UTF-8 bytes each, so the pads below are six bytes long; the test
    // checks that pad and password have equal sizes.
    const QByteArray cjk = bytes("密码");
    QTest::newRow("pad's high byte zero") << cjk << QByteArray("\x5a\xa5\x3c\xc3\x0f", 5) + QByteArray(1, '\0');
    QTest::newRow("pad's two high bytes zero") << cjk << QByteArray("\x5a\xa5\x3c\xc3", 4) + QByteArray(2, '\0');
    QTest::newRow("pad all zero") << cjk << QByteArray(6, '\0');
    // The pad ends in the password's own last byte, and a byte XORed with itself is zero, so the
    // masked number is shorter than the password while the pad is not.
    QTest::newRow("masked high byte zero") << cjk << QByteArray("\x11\x22\x33\x44\x55") + cjk.right(1);
    QTest::newRow("ASCII, pad high byte zero")
        << QByteArray("hunter2") << QByteArray("\x01\x02\x03\x04\x05\x06", 6) + QByteArray(1, '\0');
}

void TestMasking::padWithZeroHighByteRoundTrips()
{
    QFETCH(QByteArray, password);
    QFETCH(QByteArray, pad);
    QCOMPARE(pad.size(), password.size());
    const BigUInt padValue = from_bytes(pad);
    // Masks with a chosen pad in place of a random one. Whatever high bytes are zero in either
    // number, the XOR of both must restore the full password, so its length may be taken from
    // neither number alone.
    const BigUInt masked = from_bytes(password) ^ padValue;
    QCOMPARE(bytes(decrypt(masked, padValue)), password);
}

void TestMasking::rejectsBytesThatAreNotUtf8_data()
{
    QTest::addColumn<QByteArray>("unmasked");

    // Each of these rows ends in a nonzero byte, so nothing is dropped as a leading zero of the
    // number and the exact bytes reach the UTF-8 check.
    QTest::newRow("byte FF") << QByteArray("a\xFF");
    QTest::newRow("overlong NUL") << QByteArray("\xC0\x80");
    QTest::newRow("cut-off CJK character") << bytes("密").left(2);
    QTest::newRow("encoded surrogate") << QByteArray("\xED\xA0\x80");
    QTest::newRow("lone continuation") << QByteArray("\x80x");
}

void TestMasking::rejectsBytesThatAreNotUtf8()
{
    QFETCH(QByteArray, unmasked);
    const BigUInt pad = random_secrets(static_cast<std::size_t>(unmasked.size()));
    const BigUInt masked = from_bytes(unmasked) ^ pad;
    std::string text;
    const auto error = errorOf([&] { text = decrypt(masked, pad); });
    QVERIFY2(error, "decrypted to text that is not UTF-8");
}

void TestMasking::padsAreFreshAndFullLength()
{
    const std::string password = "0123456789abcdef"; // 16 bytes
    std::vector<std::string> pads;
    std::size_t longest = 0;
    for (int i = 0; i < 32; ++i) {
        const MaskedPassword masked = encrypt(password);
        QCOMPARE(decrypt(masked.masked, masked.pad), password);
        QVERIFY(masked.pad.bitLength() <= 128);
        longest = std::max(longest, masked.pad.bitLength());
        pads.push_back(masked.pad.toDecimal());
    }
    // Sorting puts equal pads next to each other, so comparing neighbours finds a pair drawn in
    // any two of the 32 rounds.
    std::sort(pads.begin(), pads.end());
    QVERIFY2(std::adjacent_find(pads.begin(), pads.end()) == pads.end(), "the same pad was drawn twice");
    // 32 draws whose top byte is always zero would mean the pad is shorter than the password.
    QVERIFY(longest > 120);

    const MaskedPassword first = encrypt(password);
    const MaskedPassword second = encrypt(password);
    // With the same password on both sides, the masked numbers differ exactly when the pads do, as
    // each is the password XORed with its pad.
    QVERIFY(!(first.pad == second.pad));
    QVERIFY(!(first.masked == second.masked));
}

// The longest password the program masks comes back whole through the store's text form
// (every digit within what unmasking accepts); one byte more is refused before it could be
// stored and never unmasked again.
void TestMasking::longestPasswordComesBackFromTheStoreForm()
{
    const std::string longest(65'536, 'p');
    const MaskedPassword masked = encrypt(longest);
    const Record record = make_record(masked.pad, "u", masked.masked, "r");
    const JsonValue reread = parse_json(store_json_text(record), "kernwl.ini");
    const Record *stored = reread.asObject();
    QVERIFY(stored);
    QVERIFY(decrypt(number_member(*stored, "password"), number_member(*stored, "keys")) == longest);

    try {
        encrypt(longest + "p");
        QFAIL("a password of 65,537 bytes was masked");
    } catch (const Error &e) {
        // An Error of another kind fails the test with its own text, and the limit it carries must
        // be the longest length allowed, not the length that was tried.
        QVERIFY2(e.kind() == Error::Kind::PasswordTooLong, e.what());
        QCOMPARE(e.limit(), std::uint64_t(65'536));
    }
}

// Builds main with a QCoreApplication, so the tests run without a display. The moc file is
// included below because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestMasking)
#include "tst_masking.moc"
