// The store and scratch files on disk: reading, the read-change-write cycles, and the
// atomic rewrite with its permissions, symbolic links and failures.

#include "refusing_file_systems.h"
#include "store_test_support.h"

#include "store/files/atomic_file.h"
#include "store/json/json_reader.h"
#include "store/json/json_writer.h"
#include "store/records/masking.h"
#include "store/records/record.h"
#include "store/store_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <initializer_list>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace quillock;
using namespace quillock::testing;

namespace {

// The store's text of these elements' texts. Joined here rather than with "[" + text, which
// GCC 12 at -O3 takes for an overlapping copy of 2^63 bytes (a false -Wrestrict).
QByteArray array_text(std::initializer_list<std::string> elements)
{
    // The bracket makes the text one byte long before the first element, so a size above 1 means
    // an element is already there and needs a separator. No elements give "[]".
    QByteArray text = "[";
    for (const std::string &element : elements) {
        if (text.size() > 1)
            text += ", ";
        text += QByteArray::fromStdString(element);
    }
    return text + ']';
}

Record record_from(const QByteArray &json)
{
    JsonValue value = parse_json(str(json), "test record");
    Q_ASSERT(value.asObject());
    return std::move(*value.asObject());
}

Record sample_record(int i)
{
    const MaskedPassword masked = encrypt("secret-" + std::to_string(i));
    return make_record(masked.pad, "user" + std::to_string(i) + "@example.org", masked.masked,
                       std::string("备注") + std::to_string(i));
}

bool write_file(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

QByteArray read_file(const QString &path)
{
    QFile file(path);
    // Returns a marker and not an empty array, so that a missing file cannot pass for an empty one
    // and the comparison's output tells what happened.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<cannot open " + QFile::encodeName(path) + ">");
    return file.readAll();
}

// The permission bits of the file itself (a link's target when given a link).
int mode_of(const QString &path)
{
    // stat follows links, unlike lstat. The mask 07777 keeps the set-user, set-group and sticky
    // bits beside the nine permission bits, and the -1 of a failed call equals no mode a test
    // expects.
    struct stat st { };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return static_cast<int>(st.st_mode & 07777);
}

QStringList entries_of(const QString &folder)
{
    // Temporary files begin with a dot, so without Hidden a leftover would go unseen in the tests
    // that compare the folder's entries. System adds entries such as broken links, and sorting by
    // name makes the list comparable.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Sets the process umask for the life of the guard.
class UmaskGuard {
public:
    // umask sets the new mask and returns the old one in one call, so the value to restore comes
    // from the same step. Copies are deleted below, as a second guard holding the same value would
    // restore it at the wrong time.
    explicit UmaskGuard(mode_t mask)
        : previous_(::umask(mask))
    {
    }
    ~UmaskGuard() { ::umask(previous_); }
    UmaskGuard(const UmaskGuard &) = delete;
    UmaskGuard &operator=(const UmaskGuard &) = delete;

private:
    mode_t previous_;
};

// As root sees a store of another user's: the store belongs to user and group 65534, and
// giving a file away is allowed. Each file given away is recorded, not given: an ordinary
// user could not.
class RootOverAnotherUsersStore : public ForwardingFileSystem {
public:
    static constexpr uid_t kOwner = 65534;
    static constexpr gid_t kGroup = 65534;

    explicit RootOverAnotherUsersStore(const QString &store)
        : store_(QFileInfo(store).absoluteFilePath())
    {
    }

    // Each call that gave a file away: its file, then the owner and group it was given to.
    QStringList givenAway;
    // Every rename: where from, then where to.
    QStringList renames;

protected:
    int doStat(const char *path, struct stat &info) override
    {
        const int found = ForwardingFileSystem::doStat(path, info);
        // Changes the owner for the store's own path and leaves other files as they are, so a
        // temporary file beside it still shows the user who runs the test and the difference in
        // owner can be seen. A failed stat passes through untouched.
        if (found == 0 && QFileInfo(QFile::decodeName(path)).absoluteFilePath() == store_) {
            info.st_uid = kOwner;
            info.st_gid = kGroup;
        }
        return found;
    }
    int doChown(int fd, uid_t owner, gid_t group) override
    {
        // fileOf gives the name that belongs to the descriptor, so the test can tell that the
        // temporary file was given away and not the store. Returning 0 tells the caller that the
        // change worked.
        givenAway << QStringLiteral("%1 %2:%3").arg(QFile::decodeName(fileOf(fd).c_str())).arg(owner).arg(group);
        return 0;
    }
    int doRename(const char *from, const char *to) override
    {
        renames << QFile::decodeName(from) + QStringLiteral(" -> ") + QFile::decodeName(to);
        return ForwardingFileSystem::doRename(from, to);
    }

private:
    QString store_;
};

// Reads that give at most `limit` bytes each, as a pipe or a slow disk may: the store then
// comes in many small pieces, which end anywhere. Syncs are skipped: nothing here needs the
// disk.
class ShortReads : public ForwardingFileSystem {
public:
    explicit ShortReads(std::size_t limit)
        : limit_(limit)
    {
    }

protected:
    ssize_t doRead(int fd, char *buffer, std::size_t size) override
    {
        // A read may return fewer bytes than asked for, and callers must go on until it returns 0.
        // The limit has to be at least 1, since a read cut to 0 bytes would look like the end of
        // the file.
        return ForwardingFileSystem::doRead(fd, buffer, std::min(size, limit_));
    }
    int doSync(int) override { return 0; }

private:
    std::size_t limit_;
};

enum class Writer { SaveAtomically, WriteStore, WriteScratch };
enum class Entry { File, Folder, Link }; // what a name beside the store is

} // namespace

// Registers the enums with Qt's meta-type system, which addColumn and QFETCH need. The macro
// specialises a template of Qt's and so has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Writer)
Q_DECLARE_METATYPE(Entry)

class TestStoreFile : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init before every row of every test and cleanup after it, also when the test
    // failed. Each row thus works in a fresh folder, and what one leaves behind cannot reach the
    // next.
    void init();
    void cleanup();

    // ---- reading the store ----
    void readStoreReportsProblemsNamingTheFile_data();
    void readStoreReportsProblemsNamingTheFile();
    void handIndentedStoreIsRewrittenCompactly();
    void largeStoreIsReadInPieces();

    // ---- read, change, write ----
    void appendWritesRecordTextInsideTheBrackets();
    void changeTakesTheFirstRecordItAccepts_data();
    void changeTakesTheFirstRecordItAccepts();
    void recordsWithAMemberText_data();
    void recordsWithAMemberText();
    void rewriteKeepsEveryOtherElementWherePiecesEnd_data();
    void rewriteKeepsEveryOtherElementWherePiecesEnd();
    void storeThatCannotBeReadIsNeverWritten();
    void scratchHoldsOneRecord();
    void recordMembersForTheWindow_data();
    void recordMembersForTheWindow();

    // ---- atomic rewrite ----
    void newFileIsOwnerOnly_data();
    void newFileIsOwnerOnly();
    void existingFileKeepsItsPermissions_data();
    void existingFileKeepsItsPermissions();
    void rootRewriteKeepsTheOwner();
    void symbolicLinkIsWrittenThrough_data();
    void symbolicLinkIsWrittenThrough();
    void failedRewriteLeavesOldFile_data();
    void failedRewriteLeavesOldFile();
    void failedFirstWriteLeavesNoFile();
    void readOnlyFolderMakesWriteFail();
    void folderInPlaceOfTheFile();
    void textThatIsNotUtf8IsNeverWritten();
    void fileGivenUpBeforeCommitLeavesOldFile();
    void terminatingSignalsAreTakenOnlyDuringAWrite();
    void nextChangeRemovesOnlyLeftoverTemporaries_data();
    void nextChangeRemovesOnlyLeftoverTemporaries();
    void nextChangeRemovesLeftoversOfTheScratchFile_data();
    void nextChangeRemovesLeftoversOfTheScratchFile();

private:
    // Needs dir_, so it may be called only between init and cleanup.
    QString path(const QString &name) const { return dir_->filePath(name); }

    std::unique_ptr<QTemporaryDir> dir_;
    QString previousCurrent_;
};

void TestStoreFile::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    previousCurrent_ = QDir::currentPath();
    // Relative names resolve in the temporary folder, as the program uses them in its working directory.
    QVERIFY(QDir::setCurrent(dir_->path()));
}

void TestStoreFile::cleanup()
{
    // Goes back first, so that the process does not stay in a folder that is then deleted and
    // later relative names still resolve.
    QDir::setCurrent(previousCurrent_);
    if (dir_) {
        // A test may leave a read-only folder behind; make it removable again.
        QFile::setPermissions(dir_->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        for (const QString &entry : entries_of(dir_->path()))
            QFile::setPermissions(path(entry), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    dir_.reset();
}

// ---------------------------------------------------------------------------------------

void TestStoreFile::readStoreReportsProblemsNamingTheFile_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");

    QTest::newRow("missing") << false << QByteArray() << QStringLiteral("kernwl.ini: file not found");
    QTest::newRow("object at top level") << true << QByteArray(R"({"keys": 1})")
                                         << QStringLiteral("kernwl.ini: the top level is not an array");
    QTest::newRow("number at top level") << true << QByteArray(" 5 ")
                                         << QStringLiteral("kernwl.ini: the top level is not an array");
    QTest::newRow("text at top level") << true << QByteArray(R"("[]")")
                                       << QStringLiteral("kernwl.ini: the top level is not an array");
    QTest::newRow("null at top level") << true << QByteArray("null")
                                       << QStringLiteral("kernwl.ini: the top level is not an array");
    // There is no first byte to point at, so the message names byte 0 and calls the text
    // incomplete. A file with nothing in it is not the same as an empty store, which is "[]".
    QTest::newRow("empty file") << true << QByteArray()
                                << QStringLiteral("kernwl.ini: not valid JSON at byte 0 (incomplete JSON)");
    // Counting from 0, the comma is byte 11 and the brace after it byte 12: the message names the
    // first byte that cannot continue the text, not the comma before it.
    QTest::newRow("syntax error") << true << QByteArray(R"([{"keys": 1,}])")
                                  << QStringLiteral("kernwl.ini: not valid JSON at byte 12 (syntax error)");
    QTest::newRow("NUL after the array")
        << true << QByteArray("[]\0", 3)
        << QStringLiteral("kernwl.ini: not valid JSON at byte 2 (unexpected content after the value)");
    QTest::newRow("byte-order mark") << true << QByteArray("\xEF\xBB\xBF[]")
                                     << QStringLiteral(
                                            "kernwl.ini: starts with a byte-order mark, which a JSON text may not");
    // E9 is é in Latin-1 but starts a three-byte sequence in UTF-8, and the quote after it is no
    // continuation byte. The bracket, the opening quote, c, a and f take bytes 0 to 4, so the
    // fault is at 5.
    QTest::newRow("Latin-1 text") << true << QByteArray("[\"caf\xE9\"]")
                                  << QStringLiteral("kernwl.ini: not valid UTF-8 at byte 5");
    // The brackets at bytes 0 to 999 open levels 1 to 1000; the one at byte 1000 would open level
    // 1001. A parser that recursed once per bracket with no bound could run out of stack on this
    // input.
    QTest::newRow("too deep") << true << QByteArray(200000, '[')
                              << QStringLiteral(
                                     "kernwl.ini: not valid JSON at byte 1000 (nested deeper than 1000 levels)");
}

void TestStoreFile::readStoreReportsProblemsNamingTheFile()
{
    QFETCH(bool, exists);
    QFETCH(QByteArray, content);
    QFETCH(QString, message);

    if (exists)
        QVERIFY(write_file(path(kStoreFileName), content));
    const auto error = errorOf([] { read_store(system_file_system(), kStoreFileName); });
    QVERIFY2(error, "the store was read");
    QCOMPARE(*error, message);

    // Given a full path, the message names the full path.
    const auto fullError = errorOf([&] { read_store(system_file_system(), path(kStoreFileName)); });
    QVERIFY(fullError);
    // Each expected message begins with the file's name, so cutting that many characters leaves
    // the part after it, and the full path is put in front of that.
    QCOMPARE(*fullError, path(kStoreFileName) + message.mid(int(std::strlen(kStoreFileName))));
}

void TestStoreFile::handIndentedStoreIsRewrittenCompactly()
{
    const QByteArray handEdited = bytes(R"([
    {
        "keys": 1234567890123456789012345,
        "username": "zoë@example.org",
        "note": "added by hand / 手",
        "password": 987654321098765432109876,
        "inf": "注释"
    },
	{ "keys" : 0 , "username" : "" , "password" : 0 , "inf" : "" }
]
)");
    QVERIFY(write_file(path(kStoreFileName), handEdited));

    const JsonArray elements = read_store(system_file_system(), kStoreFileName);
    QCOMPARE(elements.size(), std::size_t(2));
    const JsonObject *first = elements.front().asObject();
    QVERIFY(first);
    // note is not one of the members make_record writes. It must be kept at its place, third of
    // five, and not be lost when the file is written again.
    QCOMPARE(first->members.size(), std::size_t(5));
    QCOMPARE(first->members[2].name, std::string("note"));

    write_store(system_file_system(), elements, kStoreFileName);
    QCOMPARE(
        read_file(path(kStoreFileName)),
        QByteArray(
            R"([{"keys": 1234567890123456789012345, "username": "zo\u00eb@example.org", "note": "added by hand / \u624b", )"
            R"("password": 987654321098765432109876, "inf": "\u6ce8\u91ca"}, {"keys": 0, "username": "", "password": 0, "inf": ""}])"));
    QVERIFY(read_store(system_file_system(), kStoreFileName) == elements);
}

void TestStoreFile::appendWritesRecordTextInsideTheBrackets()
{
    QVERIFY(write_file(path(kStoreFileName), "[]"));
    const Record first = sample_record(1);
    const Record second = sample_record(2);

    append_record(system_file_system(), first, kStoreFileName);
    QCOMPARE(read_file(path(kStoreFileName)), array_text({store_json_text(first)}));

    append_record(system_file_system(), second, kStoreFileName);
    QCOMPARE(read_file(path(kStoreFileName)), array_text({store_json_text(first), store_json_text(second)}));

    const JsonArray elements = read_store(system_file_system(), kStoreFileName);
    QCOMPARE(elements.size(), std::size_t(2));
    QVERIFY(elements[0] == JsonValue(first));
    QVERIFY(elements[1] == JsonValue(second));
    // Besides the store nothing may remain in the folder, neither a temporary file nor a file for
    // the lock.
    QCOMPARE(entries_of(dir_->path()), QStringList{QString::fromLatin1(kStoreFileName)});
}

void TestStoreFile::changeTakesTheFirstRecordItAccepts_data()
{
    QTest::addColumn<QByteArray>("store");
    QTest::addColumn<QByteArray>("username");
    QTest::addColumn<int>("refused");          // how many records of that username the change refuses first
    QTest::addColumn<QByteArray>("taken");     // the record taken; empty: none
    QTest::addColumn<QByteArray>("remaining"); // the store without it, when one is taken

    // a and a2 share a username and differ in everything else, so the rows can tell which of them
    // was taken. b has a username that no row looks for.
    const QByteArray a = R"({"keys": 1, "username": "a", "password": 2, "inf": "x"})";
    const QByteArray a2 = R"({"keys": 5, "username": "a", "password": 6, "inf": "y"})";
    const QByteArray b = R"({"keys": 3, "username": "b", "password": 4, "inf": ""})";

    QTest::newRow("only element") << "[" + a + "]" << QByteArray("a") << 0 << a << QByteArray("[]");
    QTest::newRow("first of two with the username") << "[" + b + ", " + a + ", " + b + ", " + a2
            + "]" << QByteArray("a") << 0 << a << "[" + b + ", " + b + ", " + a2 + "]";
    QTest::newRow("one refused, the next taken")
        << "[" + a + ", " + b + ", " + a2 + "]" << QByteArray("a") << 1 << a2 << "[" + a + ", " + b + "]";
    QTest::newRow("other elements are written back") << QByteArray(R"([[], "a", 1, null, )") + a
            + "]" << QByteArray("a") << 0 << a << QByteArray(R"([[], "a", 1, null])");
    // The username is written as an escape, and the members stand in another order with a fraction
    // among them. The match goes by the decoded text, and the record handed over keeps its order
    // and the 2.0 as it was typed.
    QTest::newRow("a hand-edited record is found")
        << "[" + b + R"(, {"inf": "x", "password": 2.0, "username": "\u0061", "keys": 1}])" << QByteArray("a") << 0
        << QByteArray(R"({"inf": "x", "password": 2.0, "username": "a", "keys": 1})") << "[" + b + "]";
    // A number counts by its digits as text, so 12 matches the username "12". The first such
    // element is taken, and the one that holds the text stays.
    QTest::newRow("a number as the username")
        << QByteArray(R"([{"username": 12}, {"username": "12"}])") << QByteArray("12") << 0
        << QByteArray(R"({"username": 12})") << QByteArray(R"([{"username": "12"}])");
    QTest::newRow("hand-edited elements around it are written in the store's form")
        << QByteArray(R"([ {"username" : "\u0041", "inf": "\/"},)") + "\n" + a + R"(, "z\u00E9", [1,2] ])"
        << QByteArray("a") << 0 << a << QByteArray(R"([{"username": "A", "inf": "/"}, "z\u00e9", [1, 2]])");
    QTest::newRow("none with the username") << "[" + b + "]" << QByteArray("a") << 0 << QByteArray() << QByteArray();
    // Both usernames are "ab", one of them with its first letter escaped. Neither may be taken for
    // "a", in plain or in escaped form.
    QTest::newRow("a username that only begins the same")
        << QByteArray(R"([{"username": "ab"}, {"username": "\u0061b"}])") << QByteArray("a") << 0 << QByteArray()
        << QByteArray();
    QTest::newRow("every one refused") << "[" + a + ", " + a2 + "]" << QByteArray("a") << 2 << QByteArray()
                                       << QByteArray();
    QTest::newRow("empty store") << QByteArray("[]") << QByteArray("a") << 0 << QByteArray() << QByteArray();
}

// The one change of the store that deleting and changing make: the first record of the
// username that the action accepts is taken out of the very reading the new text is
// written from, and the new text holds everything else (with the changed record at the
// end, for a change). With none taken, the action commits nothing and the store is left
// byte for byte, with its permissions, no temporary file and its lock free.
void TestStoreFile::changeTakesTheFirstRecordItAccepts()
{
    QFETCH(QByteArray, store);
    QFETCH(QByteArray, username);
    QFETCH(int, refused);
    QFETCH(QByteArray, taken);
    QFETCH(QByteArray, remaining);

    const Record changed = record_from(R"({"keys": 7, "username": "changed", "password": 8, "inf": "z"})");
    for (const bool deleting : {true, false}) {
        QVERIFY(write_file(path(kStoreFileName), store));
        QVERIFY(QFile::setPermissions(path(kStoreFileName), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        int seen = 0;
        std::optional<Record> found;
        {
            StoreChange change(system_file_system(), kStoreFileName, member::username, str(username),
                               [&](const Record &record) {
                                   // The username is compared first, so seen counts the records of
                                   // that username alone. With refused = 1, the first gives 0 >=
                                   // 1, false, and the next 1 >= 1, true: the second is taken.
                                   return member_text(record, member::username) == str(username) && seen++ >= refused;
                               });
            found = change.takeRecord();
            QVERIFY(!change.takeRecord()); // handed over once
            // In these rows a brace appears exactly when some element is a record, so looking for
            // one tells whether the store has any.
            QCOMPARE(change.anyRecord(), store.contains('{'));
            // commit is called just when a record was taken: a null pointer deletes it, and a
            // pointer to a record puts that one at the end of the array. What it returns must test
            // as false.
            if (found)
                QVERIFY(!change.commit(deleting ? nullptr : &changed));
        }
        if (taken.isEmpty()) {
            QVERIFY2(!found, qPrintable(bytes(store_json_text(*found))));
            QCOMPARE(read_file(path(kStoreFileName)), store);
            QCOMPARE(mode_of(path(kStoreFileName)), 0640);
        } else {
            QVERIFY2(found, "no record was taken");
            QVERIFY(*found == record_from(taken));
            // For a change, the closing bracket is cut off and the new record added: "[b]" becomes
            // "[b" + ", " + changed + "]", while "[]" becomes "[" + changed + "]" with no
            // separator.
            QByteArray expected = remaining;
            if (!deleting)
                expected
                    = remaining.chopped(1) + (remaining == "[]" ? "" : ", ") + bytes(store_json_text(changed)) + "]";
            QCOMPARE(read_file(path(kStoreFileName)), expected);
        }
        QCOMPARE(entries_of(dir_->path()), QStringList{QString::fromLatin1(kStoreFileName)});
        // The lock went with the change: the next one need not wait.
        QVERIFY(!errorOf([] {
            // A wait of 0 milliseconds makes a lock that is still held an error at once. The
            // username "-" matches nothing and the action accepts nothing, so this probe changes
            // no store.
            StoreChange(
                system_file_system(), kStoreFileName, member::username, "-", [](const Record &) { return false; },
                std::chrono::milliseconds(0));
        }));
    }
}

void TestStoreFile::recordsWithAMemberText_data()
{
    QTest::addColumn<QByteArray>("store");
    QTest::addColumn<QByteArray>("text");     // of the username
    QTest::addColumn<QList<int>>("matching"); // the elements whose username has that text
    QTest::addColumn<int>("mostBuilt");       // how many records may be built to find them
    QTest::addColumn<bool>("anyRecord");

    const QByteArray records = bytes(R"([{"keys": 1, "username": "ann", "password": 2, "inf": "x"}, )"
                                     R"({"keys": 3, "username": "anna", "password": 4, "inf": "ann"}, )"
                                     R"({"keys": 5, "username": "\u5f20\"q", "password": 6, "inf": ""}, )"
                                     R"({"keys": 7, "username": "ann", "password": 8, "inf": "y"}])");
    // Four records: ann, anna, 张"q, ann. The quote that follows the name tells ann from anna in
    // the bytes, and the remark "ann" of the second is another member, so two records may be built
    // and no more.
    QTest::newRow("as written, two of four") << records << QByteArray("ann") << QList<int>{0, 3} << 2 << true;
    QTest::newRow("escaped text") << records << bytes("张\"q") << QList<int>{2} << 1 << true;
    QTest::newRow("none") << records << QByteArray("an") << QList<int>{} << 0 << true;
    QTest::newRow("a number written as the text")
        << QByteArray(R"([{"username": 123}, {"username": "123"}, {"username": 1234}])") << QByteArray("123")
        << QList<int>{0, 1} << 3 << true; // 1234 begins as 123 does
    // Here a member's name holds an escape or the spaces differ from the store's own form, so the
    // bytes alone may not rule a record out. All three may be built, yet the two right ones must
    // be found.
    QTest::newRow("hand-edited records are built")
        << QByteArray(R"([{"user\u006eame": "ann", "n": 0}, {"username":"ann", "n": 1}, {"username": "bob", "x" : 1}])")
        << QByteArray("ann") << QList<int>{0, 1} << 3 << true;
    // A record without a username has the empty text as its username, so a search for the empty
    // text must hand that record over as well and cannot go by the member's bytes.
    QTest::newRow("the empty text: a missing member has it")
        << QByteArray(R"([{"username": ""}, {"inf": "a"}, {"username": "a"}])") << QByteArray() << QList<int>{0, 1} << 3
        << true;
    // The first element has a username one level further down, which must not count. It may be
    // built and then refused, hence at most 2; the array in the middle is no record.
    QTest::newRow("deeper down is not the member")
        << QByteArray(R"([{"x": {"username": "ann"}}, [{"username": "ann"}], {"username": "ann"}])")
        << QByteArray("ann") << QList<int>{2} << 2 << true;
    QTest::newRow("no records") << QByteArray(R"([1, "ann", ["ann"]])") << QByteArray("ann") << QList<int>{} << 0
                                << false;
}

// The records handed over are those that have the text, perhaps with a few others; those
// whose bytes show they cannot have it are not built.
void TestStoreFile::recordsWithAMemberText()
{
    QFETCH(QByteArray, store);
    QFETCH(QByteArray, text);
    QFETCH(QList<int>, matching);
    QFETCH(int, mostBuilt);
    QFETCH(bool, anyRecord);

    QVERIFY(write_file(path(kStoreFileName), store));
    const JsonArray elements = read_store(system_file_system(), kStoreFileName);
    QList<int> found;
    int built = 0;
    const bool anyFound = scan_records_with(
        system_file_system(), kStoreFileName, member::username, str(text), [&](const Record &record) {
            ++built;
            if (member_text(record, member::username) != str(text))
                return;
            // Finds the position of the record by value. Equal elements would all give the first
            // one's index, so the matching elements of a row must differ from each other.
            const auto at = std::find(elements.begin(), elements.end(), JsonValue(record));
            found << int(at - elements.begin());
        });
    QCOMPARE(found, matching);
    QVERIFY2(built <= mostBuilt, qPrintable(QStringLiteral("%1 records built").arg(built)));
    QCOMPARE(anyFound, anyRecord);
}

void TestStoreFile::rewriteKeepsEveryOtherElementWherePiecesEnd_data()
{
    QTest::addColumn<QByteArrayList>("elements");
    QTest::addColumn<QByteArray>("separator"); // between the elements in the store as read

    QByteArrayList written;
    // The numbers and the run of x's give the records several lengths, so with small reads the
    // pieces end at different places in them. Record i has the username u followed by i, on which
    // the test relies.
    for (int i = 0; i < 12; ++i)
        written << bytes(store_json_text(record_from(QByteArray(R"({"keys": )") + QByteArray::number(1000 + i * 37)
                                                     + R"(, "username": "u)" + QByteArray::number(i)
                                                     + R"(", "password": )" + QByteArray::number(i * 7919)
                                                     + R"(, "inf": "\u6ce8)" + QByteArray(i % 4, 'x') + R"("})")));
    QTest::newRow("records as written") << written << QByteArray(", ");
    QTest::newRow("records as written, a line apart") << written << QByteArray(",\n");
    QTest::newRow("records as written, without spaces between them") << written << QByteArray(",");
    QByteArrayList mixed = written;
    // Elements 3 and 8 are not in the store's own form (no spaces, a hexadecimal E in upper case),
    // so they cannot be copied as they lie and they break the run of neighbours. Element 7 is an
    // array, which no username matches.
    mixed[3] = R"({"keys":1,"username":"u3","password":2,"inf":""})";
    mixed[7] = R"([1, 2])";
    mixed[8] = R"({"username": "u8", "inf": "\u00E9"})";
    QTest::newRow("hand edits among them") << mixed << QByteArray(", ");
}

// Every change rewrites the store from its pieces, writing runs of neighbouring elements as
// they lie: however the pieces fall, the new text is every other element in the store's
// one text form, in order, whichever record is taken out, the last of a piece among them.
void TestStoreFile::rewriteKeepsEveryOtherElementWherePiecesEnd()
{
    QFETCH(QByteArrayList, elements);
    QFETCH(QByteArray, separator);
    const QByteArray store = "[" + elements.join(separator) + "]";
    // Brings an element into the store's one text form by parsing it and writing it again, which
    // is what every kept element must look like.
    const auto as_written
        = [](const QByteArray &element) { return bytes(store_json_text(parse_json(str(element), "kernwl.ini"))); };
    // The limits go from one byte at a time, where even an escape is split, to 1 MiB, far more
    // than this store holds; the sizes between end pieces in the middle of elements.
    for (const std::size_t limit :
         {std::size_t(1), std::size_t(7), std::size_t(61), std::size_t(200), std::size_t(333), std::size_t(1 << 20)}) {
        ShortReads files(limit);
        for (qsizetype taken = 0; taken < elements.size(); ++taken) {
            const std::string username = "u" + std::to_string(taken);
            // The quotes on both sides keep u1 from matching u10. In the store with hand edits
            // element 7 has no username and is passed over.
            if (!elements[taken].contains(QByteArray("\"") + QByteArray::fromStdString(username) + '"'))
                continue; // not a record
            QVERIFY(write_file(path(kStoreFileName), store));
            {
                StoreChange change(files, kStoreFileName, member::username, username, [&](const Record &record) {
                    return member_text(record, member::username) == username;
                });
                QVERIFY(change.takeRecord());
                QVERIFY(!change.commit(nullptr));
            }
            QByteArrayList kept;
            for (qsizetype i = 0; i < elements.size(); ++i)
                if (i != taken)
                    kept << as_written(elements[i]);
            QVERIFY2(read_file(path(kStoreFileName)) == "[" + kept.join(", ") + "]",
                     qPrintable(QStringLiteral("reads of %1 bytes, record %2 taken").arg(limit).arg(taken)));
        }
        // Nothing taken out, one appended.
        QVERIFY(write_file(path(kStoreFileName), store));
        const Record added = record_from(R"({"keys": 5, "username": "added", "password": 6, "inf": ""})");
        QVERIFY(!append_record(files, added, kStoreFileName));
        QByteArrayList all;
        for (const QByteArray &element : elements)
            all << as_written(element);
        all << bytes(store_json_text(added));
        QVERIFY2(read_file(path(kStoreFileName)) == "[" + all.join(", ") + "]",
                 qPrintable(QStringLiteral("reads of %1 bytes, one appended").arg(limit)));
    }
}

void TestStoreFile::storeThatCannotBeReadIsNeverWritten()
{
    QVERIFY(write_file(path(kStoreFileName), "[1,"));
    // The text breaks off after the comma, so the fault is at byte 3, just past its end. Adding
    // and changing must both report it as reading does and stop before they write.
    const QString expected = QStringLiteral("kernwl.ini: not valid JSON at byte 3 (incomplete JSON)");
    QCOMPARE(errorOf([] { append_record(system_file_system(), sample_record(1), kStoreFileName); }), expected);
    QCOMPARE(errorOf([] {
                 StoreChange(system_file_system(), kStoreFileName, member::username, "a",
                             [](const Record &) { return true; });
             }),
             expected);
    QCOMPARE(read_file(path(kStoreFileName)), QByteArray("[1,"));
    QCOMPARE(entries_of(dir_->path()), QStringList{QString::fromLatin1(kStoreFileName)});
}

void TestStoreFile::scratchHoldsOneRecord()
{
    Record record = sample_record(7);
    // The added member stands second and holds an array, so the test covers a member make_record
    // does not write, a nested value and the order of members.
    record.members.insert(record.members.begin() + 1, JsonMember{"extra", JsonValue(JsonArray{JsonValue(true)})});
    write_scratch(system_file_system(), record, kScratchFileName);
    QCOMPARE(read_file(path(kScratchFileName)), bytes(store_json_text(record)));

    const Record back = read_scratch(system_file_system(), kScratchFileName);
    QVERIFY(back == record);
    QCOMPARE(bytes(store_json_text(back)), bytes(store_json_text(record))); // member order kept too

    QVERIFY(write_file(path(kScratchFileName), "[]"));
    auto error = errorOf([] { read_scratch(system_file_system(), kScratchFileName); });
    QVERIFY(error);
    QCOMPARE(*error, QStringLiteral("tem.ini: does not hold a record"));

    QVERIFY(QFile::remove(path(kScratchFileName)));
    error = errorOf([] { read_scratch(system_file_system(), kScratchFileName); });
    QVERIFY(error);
    QCOMPARE(*error, QStringLiteral("tem.ini: file not found"));
}

void TestStoreFile::recordMembersForTheWindow_data()
{
    // cell is what member_text gives, which exists for every kind of value and is empty for a
    // missing member. number is what number_member reads, which accepts whole numbers from zero up
    // and throws for the other rows.
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("cell");
    QTest::addColumn<QByteArray>("number"); // empty: number_member throws

    QTest::newRow("masked password") << QByteArray(R"({"password": 123456789012345678901234567890})") << "password"
                                     << QByteArray("123456789012345678901234567890")
                                     << QByteArray("123456789012345678901234567890");
    QTest::newRow("minus zero") << QByteArray(R"({"keys": -0})") << "keys" << QByteArray("-0") << QByteArray("0");
    QTest::newRow("text") << QByteArray(R"({"inf": "\u6ce8"})") << "inf" << bytes("注") << QByteArray();
    QTest::newRow("missing") << QByteArray(R"({"inf": "x"})") << "keys" << QByteArray() << QByteArray();
    QTest::newRow("negative") << QByteArray(R"({"keys": -5})") << "keys" << QByteArray("-5") << QByteArray();
    QTest::newRow("fraction") << QByteArray(R"({"keys": 1.5})") << "keys" << QByteArray("1.5") << QByteArray();
    QTest::newRow("number as text") << QByteArray(R"({"keys": "12"})") << "keys" << QByteArray("12") << QByteArray();
    // A text is given decoded, but a nested value as its JSON, so the character inside it stays an
    // escape.
    QTest::newRow("nested value") << QByteArray(R"({"inf": {"a": ["\u6ce8", null]}})") << "inf"
                                  << QByteArray(R"({"a": ["\u6ce8", null]})") << QByteArray();
}

void TestStoreFile::recordMembersForTheWindow()
{
    QFETCH(QByteArray, record);
    QFETCH(QString, name);
    QFETCH(QByteArray, cell);
    QFETCH(QByteArray, number);

    const Record parsed = record_from(record);
    QCOMPARE(bytes(member_text(parsed, name.toStdString())), cell);
    std::string value;
    const auto error = errorOf([&] { value = number_member(parsed, name.toStdString()).toDecimal(); });
    if (number.isEmpty()) {
        QVERIFY2(error, value.c_str());
    } else {
        QVERIFY2(!error, qPrintable(error.value_or(QString())));
        QCOMPARE(bytes(value), number);
    }
}

// A store of many read pieces, rewritten in several written ones: what is read piece by
// piece is what is read whole, and a fault deep inside (after the first written piece) is
// named at the same byte, with nothing written and no temporary file left behind.
void TestStoreFile::largeStoreIsReadInPieces()
{
    JsonArray records;
    // The size check below asks for more than 1.5 MiB, which is about 131 bytes for each of the
    // 12,000 records. It makes sure that the store takes many reads and writes; shorter records
    // would otherwise hollow out the test unnoticed.
    for (int i = 0; i < 12000; ++i)
        records.emplace_back(sample_record(i));
    const QByteArray text = bytes(store_json_text(records));
    QVERIFY2(text.size() > 1536 * 1024, "the store fits in few pieces");
    QVERIFY(write_file(path(kStoreFileName), text));

    // The cells arrive in the order of the names given here, which is why the same index is used
    // for a row's column and for kNames further down.
    constexpr std::string_view kNames[] = {member::username, member::inf, member::password};
    std::vector<std::array<std::string, 3>> rows;
    scan_store_members(system_file_system(), kStoreFileName, kNames, [&rows](MemberTexts cells) {
        rows.push_back({text_of(cells[0]), text_of(cells[1]), text_of(cells[2])});
    });
    QCOMPARE(rows.size(), records.size());
    for (const std::size_t i : {std::size_t(0), std::size_t(4095), records.size() - 1}) {
        const Record &record = *records[i].asObject();
        for (std::size_t column = 0; column < 3; ++column)
            QCOMPARE(bytes(rows[i][column]), bytes(member_text(record, kNames[column])));
    }
    QVERIFY(read_store(system_file_system(), kStoreFileName) == records);
    // A lookup far into the store finds the record there.
    const Record &late = *records[records.size() - 2].asObject();
    std::vector<Record> found;
    scan_records_with(system_file_system(), kStoreFileName, member::username, member_text(late, member::username),
                      [&found](Record &&record) { found.push_back(std::move(record)); });
    QCOMPARE(found.size(), std::size_t(1));
    QVERIFY(found.front() == late);

    const Record appended = sample_record(-1); // a fresh pad on every call
    append_record(system_file_system(), appended, kStoreFileName);
    records.emplace_back(appended);
    QCOMPARE(read_file(path(kStoreFileName)), bytes(store_json_text(records)));

    // An ill-formed byte in a remark far into the file.
    QByteArray broken = read_file(path(kStoreFileName));
    // Each remark starts with this escape, since sample_record puts the same character there. The
    // search begins at 1,300 KiB so as to hit a record deep in the file.
    const qsizetype remark = broken.indexOf("\\u5907", 1300 * 1024);
    QVERIFY(remark > 0);
    // C3 opens a two-byte sequence, but 28 is no continuation byte, so the text is ill-formed at
    // C3. That byte takes the place of the escape's backslash and nothing before it moves, so the
    // fault lies at exactly the index remark.
    broken.replace(remark, 6, "\xC3\x28xx");
    QVERIFY(write_file(path(kStoreFileName), broken));
    const auto expected = errorOf([] { read_store(system_file_system(), kStoreFileName); });
    QVERIFY(expected);
    QCOMPARE(*expected, QStringLiteral("kernwl.ini: not valid UTF-8 at byte %1").arg(remark));
    // All five ways into the store must name the same byte, whether they read it whole, scan it or
    // rewrite it.
    QCOMPARE(errorOf([] {
                 scan_records_with(system_file_system(), kStoreFileName, member::username, "a", [](Record &&) {});
             }),
             expected);
    QCOMPARE(errorOf([&] { scan_store_members(system_file_system(), kStoreFileName, kNames, [](MemberTexts) {}); }),
             expected);
    QCOMPARE(errorOf([] { append_record(system_file_system(), sample_record(0), kStoreFileName); }), expected);
    QCOMPARE(errorOf([] {
                 StoreChange(system_file_system(), kStoreFileName, member::username, "a",
                             [](const Record &) { return true; });
             }),
             expected);
    QCOMPARE(read_file(path(kStoreFileName)), broken);
    QCOMPARE(entries_of(dir_->path()), QStringList{kStoreFileName});

    // A write that fails after the first pieces went out.
    QVERIFY(write_file(path(kStoreFileName), text));
    // Half the text lets many pieces through before a write is refused, so the temporary file is
    // partly written when the error comes and has to be removed.
    LimitedWrites limit(LimitedWrites::Limit::FileSize, static_cast<std::size_t>(text.size() / 2));
    const auto tooLarge = errorOf([&] { append_record(limit, sample_record(0), kStoreFileName); });
    QVERIFY2(tooLarge, "the rewrite passed the file size limit");
    QCOMPARE(*tooLarge, QStringLiteral("kernwl.ini: cannot be written: ") + QString::fromUtf8(std::strerror(EFBIG)));
    QCOMPARE(read_file(path(kStoreFileName)), text);
    QCOMPARE(entries_of(dir_->path()), QStringList{kStoreFileName});
}

// ---------------------------------------------------------------------------------------

void TestStoreFile::newFileIsOwnerOnly_data()
{
    QTest::addColumn<Writer>("writer");
    QTest::newRow("save_atomically") << Writer::SaveAtomically;
    QTest::newRow("write_store") << Writer::WriteStore;
    QTest::newRow("write_scratch") << Writer::WriteScratch;
}

void TestStoreFile::newFileIsOwnerOnly()
{
    QFETCH(Writer, writer);
    // With no umask at all, anything but an explicit owner-only mode would show.
    const UmaskGuard noMask(0);
    const QString file = path("new.ini");
    const Record record = sample_record(1);
    QByteArray expected;
    switch (writer) {
    case Writer::SaveAtomically:
        save_atomically(system_file_system(), file, "hello");
        expected = "hello";
        break;
    case Writer::WriteStore:
        write_store(system_file_system(), {JsonValue(record)}, file);
        expected = array_text({store_json_text(record)});
        break;
    case Writer::WriteScratch:
        write_scratch(system_file_system(), record, file);
        expected = bytes(store_json_text(record));
        break;
    }
    QCOMPARE(read_file(file), expected);
    QCOMPARE(mode_of(file), 0600);
    QCOMPARE(entries_of(dir_->path()), QStringList{"new.ini"});
}

void TestStoreFile::existingFileKeepsItsPermissions_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("0644") << 0644;
    QTest::newRow("0640") << 0640;
    QTest::newRow("0604") << 0604;
    QTest::newRow("0666") << 0666;
    QTest::newRow("0700") << 0700;
    QTest::newRow("0600") << 0600;
    // The old file cannot be written by its owner, but a rename needs write permission on the
    // folder and not on the file it replaces, so the rewrite works and the new file is read-only
    // again.
    QTest::newRow("0400") << 0400;
}

void TestStoreFile::existingFileKeepsItsPermissions()
{
    QFETCH(int, mode);
    // This mask strips all group and other rights from a newly created file, so a mode such as
    // 0644 can be kept only if it is set explicitly. The chmod below is not subject to the mask.
    const UmaskGuard mask(077);
    QVERIFY(write_file(path(kStoreFileName), "[]"));
    QCOMPARE(::chmod(QFile::encodeName(path(kStoreFileName)).constData(), static_cast<mode_t>(mode)), 0);

    write_store(system_file_system(), {JsonValue(sample_record(1))}, kStoreFileName);
    QCOMPARE(mode_of(path(kStoreFileName)), mode);
    QCOMPARE(read_store(system_file_system(), kStoreFileName).size(), std::size_t(1));
    QCOMPARE(entries_of(dir_->path()), QStringList{QString::fromLatin1(kStoreFileName)});
}

// The new text is given to the old file's owner before it is renamed into place, as root
// may give it away.
void TestStoreFile::rootRewriteKeepsTheOwner()
{
    QVERIFY(write_file(path(kStoreFileName), "[]"));
    RootOverAnotherUsersStore root(path(kStoreFileName));

    append_record(root, sample_record(1), kStoreFileName);
    QCOMPARE(root.renames.size(), 1);
    // The rename's source is the temporary file, whose name begins with a dot, the store's name
    // and another dot. The target is given by its full path although the store was named by a
    // relative one.
    const QString temporary = root.renames.front().section(QStringLiteral(" -> "), 0, 0);
    QVERIFY2(QFileInfo(temporary).fileName().startsWith(QStringLiteral(".kernwl.ini.")), qPrintable(temporary));
    QCOMPARE(root.renames.front().section(QStringLiteral(" -> "), 1), path(kStoreFileName));
    // A list of one entry means that a single file was given away, once, and under its temporary
    // name; the store's own path does not appear.
    QCOMPARE(root.givenAway, QStringList{temporary + QStringLiteral(" 65534:65534")});
    QCOMPARE(read_store(system_file_system(), kStoreFileName).size(), std::size_t(1));
}

void TestStoreFile::symbolicLinkIsWrittenThrough_data()
{
    QTest::addColumn<QString>("linkTarget"); // what the link in the working folder points to
    QTest::addColumn<QString>("realFile");   // the file that holds the content, relative to the temporary folder

    QTest::newRow("relative link") << "data/store.json"
                                   << "data/store.json";
    QTest::newRow("absolute link") << "<abs>/data/store.json"
                                   << "data/store.json";
    // Two links have to be followed: the store's name leads to data/hop, and that to store.json
    // beside it. Both must still be links afterwards.
    QTest::newRow("link to a link") << "data/hop"
                                    << "data/store.json";
}

void TestStoreFile::symbolicLinkIsWrittenThrough()
{
    QFETCH(QString, linkTarget);
    QFETCH(QString, realFile);
    linkTarget.replace("<abs>", dir_->path());

    QVERIFY(QDir(dir_->path()).mkdir("data"));
    QVERIFY(write_file(path(realFile), "[]"));
    QCOMPARE(::chmod(QFile::encodeName(path(realFile)).constData(), 0640), 0);
    // A link's target is resolved from the folder the link lies in, so store.json here means
    // data/store.json. This link is made for every row, which is why the folder data is expected
    // to list two entries.
    QCOMPARE(::symlink("store.json", QFile::encodeName(path("data/hop")).constData()), 0);
    QCOMPARE(::symlink(QFile::encodeName(linkTarget).constData(), QFile::encodeName(path(kStoreFileName)).constData()),
             0);

    const Record record = sample_record(1);
    append_record(system_file_system(), record, kStoreFileName);

    const QFileInfo link(path(kStoreFileName));
    QVERIFY(link.isSymLink());
    char target[4096] = {};
    // readlink writes no closing NUL, so the length it returns marks the end. The raw text of the
    // link is compared, not where it leads: a relative link must not have turned into an absolute
    // one.
    const ssize_t length = ::readlink(QFile::encodeName(path(kStoreFileName)).constData(), target, sizeof target - 1);
    QVERIFY(length > 0);
    QCOMPARE(QString::fromLocal8Bit(target, length), linkTarget);

    QCOMPARE(read_file(path(realFile)), array_text({store_json_text(record)}));
    QCOMPARE(mode_of(path(realFile)), 0640);
    QVERIFY(QFileInfo(path("data/hop")).isSymLink());
    QCOMPARE(entries_of(dir_->path()), (QStringList{"data", QString::fromLatin1(kStoreFileName)}));
    QCOMPARE(entries_of(path("data")), (QStringList{"hop", "store.json"}));
}

void TestStoreFile::failedRewriteLeavesOldFile_data() { newFileIsOwnerOnly_data(); }

void TestStoreFile::failedRewriteLeavesOldFile()
{
    QFETCH(Writer, writer);
    // The spaces inside the brackets and the line end are not the store's own form, so even a
    // rewrite with the same content would show in the comparison.
    const QByteArray old = "[ {\"keys\": 1, \"username\": \"a\", \"password\": 2, \"inf\": \"old\"} ]\n";
    QVERIFY(write_file(path(kStoreFileName), old));
    QCOMPARE(::chmod(QFile::encodeName(path(kStoreFileName)).constData(), 0640), 0);

    // Every new text is far larger than the limit below.
    Record big = sample_record(0);
    std::string remark;
    for (int i = 0; i < 1000; ++i)
        remark += std::string("长");
    big.set(member::inf, JsonValue::string(remark));
    JsonArray many;
    for (int i = 0; i < 10; ++i)
        many.emplace_back(big);
    const std::string text = store_json_text(many);

    LimitedWrites limit(LimitedWrites::Limit::FileSize, 1024);
    const std::optional<QString> error = errorOf([&] {
        switch (writer) {
        case Writer::SaveAtomically:
            save_atomically(limit, kStoreFileName, text);
            break;
        case Writer::WriteStore:
            write_store(limit, many, kStoreFileName);
            break;
        case Writer::WriteScratch:
            write_scratch(limit, big, kStoreFileName);
            break;
        }
    });
    QVERIFY2(error, "the write succeeded beyond the file size limit");
    QVERIFY2(error->startsWith(QStringLiteral("kernwl.ini: cannot be written: ")), qPrintable(*error));
    QVERIFY2(error->contains(QString::fromLocal8Bit(std::strerror(EFBIG))), qPrintable(*error));
    QVERIFY2(error->size() > int(std::strlen("kernwl.ini: cannot be written: ")), "no reason given");
    QCOMPARE(read_file(path(kStoreFileName)), old);
    QCOMPARE(mode_of(path(kStoreFileName)), 0640);
    QCOMPARE(entries_of(dir_->path()), QStringList{QString::fromLatin1(kStoreFileName)});

    // Once the limit is gone the same rewrite works.
    write_store(system_file_system(), many, kStoreFileName);
    QCOMPARE(read_file(path(kStoreFileName)), bytes(text));
    QCOMPARE(mode_of(path(kStoreFileName)), 0640);
}

void TestStoreFile::failedFirstWriteLeavesNoFile()
{
    JsonArray many;
    for (int i = 0; i < 100; ++i)
        many.emplace_back(sample_record(i));
    // There is no old file to fall back on here, so the folder must be empty afterwards; 100
    // records are far more than 512 bytes.
    LimitedWrites limit(LimitedWrites::Limit::FileSize, 512);
    const std::optional<QString> error = errorOf([&] { write_store(limit, many, kStoreFileName); });
    QVERIFY2(error, "the write succeeded beyond the file size limit");
    QVERIFY2(error->startsWith(QStringLiteral("kernwl.ini: cannot be written: ")), qPrintable(*error));
    QCOMPARE(entries_of(dir_->path()), QStringList());
}

void TestStoreFile::readOnlyFolderMakesWriteFail()
{
    const QByteArray old = "[]";
    QVERIFY(write_file(path(kStoreFileName), old));
    // The refusal comes from the file system object and not from the folder's permission bits,
    // which would not stop root, so the test does not depend on the user who runs it.
    FolderRefusingChanges readOnly(EACCES);

    auto error = errorOf([&] { write_store(readOnly, {JsonValue(sample_record(1))}, kStoreFileName); });
    QVERIFY(error);
    QVERIFY2(error->startsWith(QStringLiteral("kernwl.ini: cannot be written: ")), qPrintable(*error));
    QCOMPARE(read_file(path(kStoreFileName)), old);

    error = errorOf([&] { write_scratch(readOnly, sample_record(1), kScratchFileName); });
    QVERIFY(error);
    QVERIFY2(error->startsWith(QStringLiteral("tem.ini: cannot be written: ")), qPrintable(*error));
    QCOMPARE(entries_of(dir_->path()), QStringList{QString::fromLatin1(kStoreFileName)});
}

void TestStoreFile::folderInPlaceOfTheFile()
{
    // A folder has no content to read as a file, and a rename of a file onto a folder fails, so
    // both directions must end in an error. The last check makes sure that the folder was not
    // removed to make room.
    QVERIFY(QDir(dir_->path()).mkdir(kStoreFileName));
    auto error = errorOf([] { write_store(system_file_system(), {}, kStoreFileName); });
    QVERIFY(error);
    QVERIFY2(error->startsWith(QStringLiteral("kernwl.ini: cannot be written: ")), qPrintable(*error));
    error = errorOf([] { read_store(system_file_system(), kStoreFileName); });
    QVERIFY(error);
    QVERIFY2(error->startsWith(QStringLiteral("kernwl.ini: ")), qPrintable(*error));
    QVERIFY(QFileInfo(path(kStoreFileName)).isDir());
}

void TestStoreFile::textThatIsNotUtf8IsNeverWritten()
{
    const QByteArray old = "[ ]";
    QVERIFY(write_file(path(kStoreFileName), old));
    // The lone byte E9 at the end of the username opens a UTF-8 sequence that never goes on. The
    // fault is in the new record, not in the store, so the message speaks of writing.
    const Record bad = make_record(BigUInt(), "latin-1 caf\xE9", BigUInt(), "");

    auto error = errorOf([&] { append_record(system_file_system(), bad, kStoreFileName); });
    QVERIFY(error);
    QVERIFY2(error->startsWith(QStringLiteral("kernwl.ini: cannot be written: ")), qPrintable(*error));
    QCOMPARE(read_file(path(kStoreFileName)), old);

    error = errorOf([&] { write_scratch(system_file_system(), bad, kScratchFileName); });
    QVERIFY(error);
    QVERIFY2(error->startsWith(QStringLiteral("tem.ini: cannot be written: ")), qPrintable(*error));
    QCOMPARE(entries_of(dir_->path()), QStringList{QString::fromLatin1(kStoreFileName)});
}

// A rewrite given up part-way, after whole batches have gone to the temporary file (as a
// change does when it finds the store broken far into the file), changes nothing.
void TestStoreFile::fileGivenUpBeforeCommitLeavesOldFile()
{
    const QByteArray old = "[]";
    QVERIFY(write_file(path(kStoreFileName), old));
    QCOMPARE(::chmod(QFile::encodeName(path(kStoreFileName)).constData(), 0640), 0);
    {
        AtomicFile file(system_file_system(), kStoreFileName);
        const std::string piece(64 * 1024, 'x');
        // 40 pieces of 64 KiB are 2.5 MiB, enough for the writer to pass data on to the temporary
        // file before the end; the size check below proves that it did.
        for (int i = 0; i < 40; ++i)
            file.append(piece);
        const QStringList entries = entries_of(dir_->path()); // the temporary file, then the store
        QCOMPARE(entries.size(), 2);
        QVERIFY2(QFileInfo(path(entries.front())).size() > 0, "nothing reached the temporary file yet");
    }
    // The block above ended without a commit, so the temporary file was thrown away with the
    // object and never renamed over the store.
    QCOMPARE(read_file(path(kStoreFileName)), old);
    QCOMPARE(mode_of(path(kStoreFileName)), 0640);
    QCOMPARE(entries_of(dir_->path()), QStringList{QString::fromLatin1(kStoreFileName)});
}

// While the temporary file exists, a terminating signal that would end the process is
// caught (to remove the file first); one that is ignored stays ignored; afterwards each is
// exactly as before. (That the file is then removed is the kill test's part.)
void TestStoreFile::terminatingSignalsAreTakenOnlyDuringAWrite()
{
    struct Disposition {
        int signal;
        void (*before)(int);
    };
    // SIGTERM and SIGINT start at their default, which ends the process; SIGHUP starts ignored, as
    // under nohup. The starting state is set explicitly, since the process that starts the tests
    // may have passed on another.
    const std::array<Disposition, 3> dispositions = {{{SIGTERM, SIG_DFL}, {SIGINT, SIG_DFL}, {SIGHUP, SIG_IGN}}};
    std::array<struct sigaction, 3> saved{};
    for (std::size_t i = 0; i < dispositions.size(); ++i) {
        struct sigaction set { };
        set.sa_handler = dispositions[i].before;
        sigemptyset(&set.sa_mask);
        QCOMPARE(::sigaction(dispositions[i].signal, &set, &saved[i]), 0);
    }
    // With a null new action sigaction changes nothing and reports the current one.
    const auto handler_of = [](int signal) {
        struct sigaction current { };
        ::sigaction(signal, nullptr, &current);
        return current.sa_handler;
    };

    std::array<void (*)(int), 3> during{};
    {
        AtomicFile file(system_file_system(), path(kStoreFileName));
        // What is in force is only noted here and checked after everything is restored: a QVERIFY
        // that fails returns from the function at once and would leave the signals altered for the
        // tests that follow.
        for (std::size_t i = 0; i < dispositions.size(); ++i)
            during[i] = handler_of(dispositions[i].signal);
        file.append("[]");
        file.commit();
    }
    std::array<void (*)(int), 3> after{};
    for (std::size_t i = 0; i < dispositions.size(); ++i)
        after[i] = handler_of(dispositions[i].signal);
    for (std::size_t i = 0; i < dispositions.size(); ++i)
        ::sigaction(dispositions[i].signal, &saved[i], nullptr);

    QVERIFY(during[0] != SIG_DFL && during[0] != SIG_IGN);
    QVERIFY(during[1] != SIG_DFL && during[1] != SIG_IGN);
    QVERIFY(during[2] == SIG_IGN);
    for (std::size_t i = 0; i < dispositions.size(); ++i)
        QVERIFY2(after[i] == dispositions[i].before, qPrintable(QString::number(dispositions[i].signal)));
    QCOMPARE(read_file(path(kStoreFileName)), QByteArray("[]"));
}

void TestStoreFile::nextChangeRemovesOnlyLeftoverTemporaries_data()
{
    QTest::addColumn<QString>("name"); // beside the store's real file
    QTest::addColumn<Entry>("entry");
    QTest::addColumn<bool>("removed");

    // A leftover is a plain file named with a dot, the real file's name, a dot and exactly six
    // letters or digits. The rows marked false each miss one of these points and must be left
    // alone.
    QTest::newRow("a temporary file of the store") << ".store.json.Ab3xY9" << Entry::File << true;
    QTest::newRow("another one") << ".store.json.000000" << Entry::File << true;
    QTest::newRow("five random characters") << ".store.json.Ab3xY" << Entry::File << false;
    QTest::newRow("seven random characters") << ".store.json.Ab3xY9z" << Entry::File << false;
    QTest::newRow("not a letter or digit") << ".store.json.Ab-xY9" << Entry::File << false;
    QTest::newRow("without the leading dot") << "store.json.Ab3xY9" << Entry::File << false;
    QTest::newRow("of another file") << ".tem.ini.Ab3xY9" << Entry::File << false;
    // Temporaries are named after the file the link leads to, store.json, so one that carries the
    // link's name does not count as the store's.
    QTest::newRow("the link's own name") << ".kernwl.ini.Ab3xY9" << Entry::File << false;
    // Folder and LinkAb are six letters each, so these two names do fit the pattern; what spares
    // them is that they are not plain files.
    QTest::newRow("a folder of that name") << ".store.json.Folder" << Entry::Folder << false;
    QTest::newRow("a link of that name") << ".store.json.LinkAb" << Entry::Link << false;
}

// The store is reached through a link, so the leftovers sit beside the file it leads to
// and carry that file's name.
void TestStoreFile::nextChangeRemovesOnlyLeftoverTemporaries()
{
    QFETCH(QString, name);
    QFETCH(Entry, entry);
    QFETCH(bool, removed);

    QVERIFY(QDir(dir_->path()).mkdir("data"));
    QVERIFY(write_file(path("data/store.json"), "[]"));
    QVERIFY(write_file(path("data/kept.txt"), "kept"));
    QVERIFY(QFile::link("data/store.json", path(kStoreFileName)));
    const QString leftover = path("data/" + name);
    switch (entry) {
    case Entry::File:
        QVERIFY(write_file(leftover, "[{\"keys\": 1}]"));
        break;
    case Entry::Folder:
        QVERIFY(QDir(dir_->path()).mkdir("data/" + name));
        break;
    case Entry::Link:
        // The link points to kept.txt, whose content is checked further down: a removal that went
        // through the link would hit that file.
        QVERIFY(QFile::link("kept.txt", leftover));
        break;
    }

    const Record record = sample_record(1);
    append_record(system_file_system(), record, kStoreFileName);
    QCOMPARE(read_file(path("data/store.json")), array_text({store_json_text(record)}));
    // exists follows a link and is false when the target is gone, so isSymLink is asked as well;
    // otherwise a link whose target was deleted would pass for removed.
    QCOMPARE(QFileInfo::exists(leftover) || QFileInfo(leftover).isSymLink(), !removed);
    QCOMPARE(read_file(path("data/kept.txt")), QByteArray("kept"));
    QStringList expected{"kept.txt", "store.json"};
    if (!removed)
        expected << name;
    expected.sort();
    QCOMPARE(entries_of(path("data")), expected);
}

void TestStoreFile::nextChangeRemovesLeftoversOfTheScratchFile_data()
{
    QTest::addColumn<QString>("name"); // beside the store and tem.ini
    QTest::addColumn<Entry>("entry");
    QTest::addColumn<bool>("removed");

    // The name is built in the same way as the store's own temporaries, with tem.ini in the
    // middle. Here both files belong directly in the working folder, with no link between.
    QTest::newRow("a temporary file of tem.ini") << ".tem.ini.Ab3xY9" << Entry::File << true;
    QTest::newRow("five random characters") << ".tem.ini.Ab3xY" << Entry::File << false;
    QTest::newRow("not a letter or digit") << ".tem.ini.Ab_xY9" << Entry::File << false;
    QTest::newRow("a folder of that name") << ".tem.ini.Folder" << Entry::Folder << false;
    QTest::newRow("a link of that name") << ".tem.ini.LinkAb" << Entry::Link << false;
}

// A change killed while it wrote tem.ini leaves a record, pad and masked password, in a
// temporary file beside it: the next change of the store removes it, as it removes its own.
void TestStoreFile::nextChangeRemovesLeftoversOfTheScratchFile()
{
    QFETCH(QString, name);
    QFETCH(Entry, entry);
    QFETCH(bool, removed);

    const Record record = sample_record(1);
    QVERIFY(write_file(path(kStoreFileName), "[]"));
    QVERIFY(write_file(path("kept.txt"), "kept"));
    const QString leftover = path(name);
    switch (entry) {
    case Entry::File:
        // The leftover holds the very record that is then appended, so it is a whole and valid
        // one; its name alone, and its being a plain file, mark it for removal.
        QVERIFY(write_file(leftover, bytes(store_json_text(record))));
        break;
    case Entry::Folder:
        QVERIFY(QDir(dir_->path()).mkdir(name));
        break;
    case Entry::Link:
        QVERIFY(QFile::link("kept.txt", leftover));
        break;
    }

    append_record(system_file_system(), record, kStoreFileName);
    QCOMPARE(read_file(path(kStoreFileName)), array_text({store_json_text(record)}));
    QCOMPARE(QFileInfo::exists(leftover) || QFileInfo(leftover).isSymLink(), !removed);
    QCOMPARE(read_file(path("kept.txt")), QByteArray("kept"));
}

QTEST_GUILESS_MAIN(TestStoreFile)
#include "tst_store_file.moc"
