// Records made by hand to cost the program time: numbers of millions of digits, which are
// listed and rewritten but never unmasked, and records of a hundred thousand members, which
// are compared for equality and found again for deletion at once.

#include "robustness_support.h"

#include "store/error.h"
#include "store/json/json_reader.h"
#include "store/json/json_writer.h"
#include "store/records/masking.h"
#include "store/records/record.h"
#include "store/store_file.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

using namespace quillock;
using namespace quillock::testing;

namespace {

// The most digits a number may have to be unmasked: those of the longest password the
// program masks, 65,536 bytes.
constexpr std::size_t kBound = 157'942;
constexpr std::size_t kHugeDigits = 3'000'000;
constexpr int kManyMembers = 100'000;

// A number of `digits` digits: a one, then zeros, then `tail` (shorter than `digits`) at
// the end. Built in place: "1" + std::string(...) inserts the one in front of the zeros,
// and GCC 12 at -O3 follows that insertion into the string's overlapping-copy branch and
// warns of a copy of 2^63 bytes (a false -Wrestrict).
std::string numberWithDigits(std::size_t digits, std::string_view tail = {})
{
    std::string number(digits, '0');
    number.front() = '1';
    std::copy(tail.begin(), tail.end(), number.end() - static_cast<std::ptrdiff_t>(tail.size()));
    return number;
}

// The password's UTF-8 bytes as a little-endian number, in decimal.
std::string littleEndianValue(const std::string &password)
{
    quint64 value = 0;
    for (auto byte = password.rbegin(); byte != password.rend(); ++byte)
        value = value * 256 + static_cast<unsigned char>(*byte);
    return std::to_string(value);
}

Record recordWith(const std::string &keys, const std::string &password)
{
    JsonObject record;
    record.members = {{"keys", JsonValue::number(keys)},
                      {"username", JsonValue::string("hand-made")},
                      {"password", JsonValue::number(password)},
                      {"inf", JsonValue::string("remark")}};
    return record;
}

// What the copy and show actions do with a record: both numbers, then unmasking.
std::string unmask(const Record &record)
{
    return decrypt(number_member(record, "password"), number_member(record, "keys"));
}

JsonObject manyMembers(int count)
{
    JsonObject object;
    object.members.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i)
        object.members.push_back({"member " + std::to_string(i), JsonValue::number(std::to_string(i))});
    return object;
}

QByteArray textOf(const JsonObject &record) { return QByteArray::fromStdString(store_json_text(record)); }

// Deletes the first record of `username` as the delete action does; false when there is none.
bool deleteFirst(const QString &store, const std::string &username)
{
    StoreChange change(system_file_system(), store, member::username, username,
                       [&](const Record &record) { return member_text_equals(record, member::username, username); });
    if (!change.takeRecord())
        return false;
    change.commit(nullptr);
    return true;
}

} // namespace

class TestHostileRecords : public QObject {
    Q_OBJECT

private slots:
    void unmaskingStopsAtTheBound_data();
    void unmaskingStopsAtTheBound();
    void hugeNumbersAreListedAndRewritten();
    void equalityOfManyMembers_data();
    void equalityOfManyMembers();
    void recordOfManyMembersIsDeleted();
};

void TestHostileRecords::unmaskingStopsAtTheBound_data()
{
    QTest::addColumn<QByteArray>("keys");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QString>("tooLong"); // the member refused, or empty: unmasks to "secret"

    // A pad of ten to the power 157,941 ends in far more than 48 zero bits, so the masked
    // value of the six bytes of "secret" is the pad plus their value.
    const std::string pad = numberWithDigits(kBound);
    const std::string masked = numberWithDigits(kBound, littleEndianValue("secret"));
    QTest::newRow("both at the bound") << QByteArray::fromStdString(pad) << QByteArray::fromStdString(masked)
                                       << QString();
    QTest::newRow("keys one digit over") << QByteArray::fromStdString(numberWithDigits(kBound + 1))
                                         << QByteArray::fromStdString(masked) << "keys";
    QTest::newRow("password one digit over")
        << QByteArray::fromStdString(pad) << QByteArray::fromStdString(numberWithDigits(kBound + 1, "7")) << "password";
    QTest::newRow("password of three million digits")
        << QByteArray::fromStdString(pad) << QByteArray::fromStdString(numberWithDigits(kHugeDigits, "5"))
        << "password";
    QTest::newRow("keys of three million digits")
        << QByteArray::fromStdString(numberWithDigits(kHugeDigits, "9")) << QByteArray::fromStdString(masked) << "keys";
}

void TestHostileRecords::unmaskingStopsAtTheBound()
{
    QFETCH(QByteArray, keys);
    QFETCH(QByteArray, password);
    QFETCH(QString, tooLong);

    const Record record = recordWith(keys.toStdString(), password.toStdString());
    std::optional<Error> error;
    std::string unmasked;
    try {
        unmasked = unmask(record);
    } catch (const Error &e) {
        error = e;
    }
    if (tooLong.isEmpty()) {
        QVERIFY2(!error, error ? error->what() : "");
        QCOMPARE(QByteArray::fromStdString(unmasked), QByteArray("secret"));
    } else {
        QVERIFY2(error, "a number over the bound was unmasked");
        QVERIFY2(error->kind() == Error::Kind::NumberTooLong, error->what());
        QCOMPARE(QString::fromStdString(error->memberName()), tooLong);
        QCOMPARE(error->limit(), std::uint64_t(kBound));
    }
}

// Only unmasking is bounded: the list shows such a record and every rewrite keeps it digit
// for digit, and it can be deleted.
void TestHostileRecords::hugeNumbersAreListedAndRewritten()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString store = dir.filePath("kernwl.ini");
    const std::string hugeKeys = numberWithDigits(kHugeDigits, "3");
    const std::string hugePassword = numberWithDigits(kHugeDigits, "4");
    const Record huge = recordWith(hugeKeys, hugePassword);
    const QByteArray before = storeText({generatedRecords(2, 0, 5), textOf(huge)});
    QVERIFY(writeFile(store, before));

    constexpr std::string_view kColumns[] = {"username", "password"};
    std::vector<std::string> passwords;
    scan_store_members(system_file_system(), store, kColumns,
                       [&passwords](MemberTexts cells) { passwords.push_back(text_of(cells[1])); });
    QCOMPARE(passwords.size(), std::size_t(3));
    QVERIFY(passwords[2] == hugePassword);

    const Record appended = recordWith("1", "2");
    append_record(system_file_system(), appended, store);
    const QByteArray withAppended = before.chopped(1) + ", " + textOf(appended) + ']';
    QCOMPARE(readFile(store), withAppended);

    QVERIFY(deleteFirst(store, "hand-made"));
    QCOMPARE(readFile(store), storeText({generatedRecords(2, 0, 5), textOf(appended)}));
}

void TestHostileRecords::equalityOfManyMembers_data()
{
    QTest::addColumn<QString>("change"); // made to the reversed copy
    QTest::addColumn<bool>("equal");

    QTest::newRow("order reversed") << "none" << true;
    QTest::newRow("one number written otherwise, same value") << "number spelled otherwise" << true;
    QTest::newRow("one value differs") << "value" << false;
    QTest::newRow("one name differs") << "name" << false;
    QTest::newRow("one member fewer") << "fewer" << false;
}

void TestHostileRecords::equalityOfManyMembers()
{
    QFETCH(QString, change);
    QFETCH(bool, equal);

    static const JsonObject original = manyMembers(kManyMembers);
    JsonObject copy = original;
    std::reverse(copy.members.begin(), copy.members.end());
    // The member in the middle of the original, wherever the copy has it.
    JsonMember &middle = copy.members[std::size_t(kManyMembers / 2)];
    if (change == "number spelled otherwise")
        middle.value = JsonValue::number(middle.value.asNumber()->token + ".0e0");
    else if (change == "value")
        middle.value = JsonValue::number("-1");
    else if (change == "name")
        middle.name += " renamed";
    else if (change == "fewer")
        copy.members.pop_back();

    QCOMPARE(original == copy, equal);
    QCOMPARE(copy == original, equal);
}

// Deleting such a record, as the delete action does: found by its username among the
// members, however many there are.
void TestHostileRecords::recordOfManyMembersIsDeleted()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString store = dir.filePath("kernwl.ini");
    JsonObject stored = manyMembers(kManyMembers);
    stored.members.push_back({"username", JsonValue::string("many")}); // the last member
    QVERIFY(writeFile(store, storeText({generatedRecords(3, 0, 9), textOf(stored), generatedRecords(1, 3, 9)})));

    QVERIFY(deleteFirst(store, "many"));
    QCOMPARE(readFile(store), storeText({generatedRecords(3, 0, 9), generatedRecords(1, 3, 9)}));
}

QTEST_GUILESS_MAIN(TestHostileRecords)
#include "tst_hostile_records.moc"
