// Whatever sits in the working folder under the store's or the scratch file's name, the
// program neither hangs on it, reads without end from it, nor writes through it: a device,
// a pipe, a socket, a folder or a link leading nowhere is refused at once by every store
// operation, and the scratch file is only ever a regular, owner-only file of its own.

#include "robustness_support.h"

#include "store/error.h"
#include "store/json/json_value.h"
#include "store/records/record.h"
#include "store/store_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <optional>
#include <string_view>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace quillock;
using namespace quillock::testing;

namespace {

// Any operation that blocks on a pipe or reads an endless device would never return; the
// alarm ends the test process instead of letting it hang.
constexpr unsigned kHangSeconds = 20;

class HangGuard {
public:
    HangGuard() { ::alarm(kHangSeconds); }
    ~HangGuard() { ::alarm(0); }
    HangGuard(const HangGuard &) = delete;
    HangGuard &operator=(const HangGuard &) = delete;
};

enum class Special { LinkToDevZero, Fifo, Socket, Folder, DanglingLink, LinkToFile, RegularFile };

// Puts `kind` at `name` in the current folder; false when that cannot be done.
bool makeSpecial(Special kind, const char *name)
{
    switch (kind) {
    case Special::LinkToDevZero:
        return ::symlink("/dev/zero", name) == 0;
    case Special::Fifo:
        return ::mkfifo(name, 0600) == 0;
    case Special::Socket: {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", name);
        const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
        if (fd >= 0)
            ::close(fd); // the socket file stays
        return bound;
    }
    case Special::Folder:
        return ::mkdir(name, 0700) == 0;
    case Special::DanglingLink:
        return ::symlink("nowhere/at/all", name) == 0;
    case Special::LinkToFile:
    case Special::RegularFile:
        break;
    }
    return false;
}

// The type of what is at `name` now, without following a link.
mode_t typeAt(const char *name)
{
    struct stat st { };
    return ::lstat(name, &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

std::optional<Error> errorOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const Error &e) {
        return e;
    }
    return std::nullopt;
}

int modeOf(const char *name)
{
    struct stat st { };
    return ::lstat(name, &st) == 0 ? int(st.st_mode & 07777) : -1;
}

Record sampleRecord()
{
    JsonObject record;
    record.members = {{"keys", JsonValue::number("12345")},
                      {"username", JsonValue::string("someone")},
                      {"password", JsonValue::number("67890")},
                      {"inf", JsonValue::string("remark")}};
    return record;
}

// Every store operation, by name, on the store at "kernwl.ini" or the scratch file at "tem.ini".
std::vector<std::pair<QString, std::function<void()>>> readingOperations()
{
    static constexpr std::string_view kNames[] = {"username", "inf", "password"};
    const Record record = sampleRecord();
    return {
        {"read_store", [] { read_store(system_file_system(), store_path()); }},
        {"scan_records_with",
         [] { scan_records_with(system_file_system(), store_path(), "username", "a", [](Record &&) {}); }},
        {"scan_store_members",
         [] { scan_store_members(system_file_system(), store_path(), kNames, [](MemberTexts) {}); }},
        {"append_record", [record] { append_record(system_file_system(), record, store_path()); }},
        {"StoreChange",
         [] {
             StoreChange(system_file_system(), store_path(), "username", "someone",
                         [](const Record &) { return true; });
         }},
        {"read_scratch", [] { read_scratch(system_file_system(), scratch_path()); }},
    };
}

} // namespace

using Refusal = std::optional<quillock::Error::Kind>; // nothing: the file is written

Q_DECLARE_METATYPE(Special)
Q_DECLARE_METATYPE(quillock::Error::Kind)
Q_DECLARE_METATYPE(Refusal)

class TestHostileFiles : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void specialFileIsNeverRead_data();
    void specialFileIsNeverRead();
    void scratchFileIsOnlyItsOwnRegularFile_data();
    void scratchFileIsOnlyItsOwnRegularFile();

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString previousCurrent_;
};

void TestHostileFiles::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    previousCurrent_ = QDir::currentPath();
    // The program's files are relative names, resolved in its working folder.
    QVERIFY(QDir::setCurrent(dir_->path()));
}

void TestHostileFiles::cleanup()
{
    QDir::setCurrent(previousCurrent_);
    dir_.reset();
}

void TestHostileFiles::specialFileIsNeverRead_data()
{
    QTest::addColumn<Special>("special");
    QTest::addColumn<Error::Kind>("kind");
    QTest::newRow("link to /dev/zero") << Special::LinkToDevZero << Error::Kind::NotRegularFile;
    QTest::newRow("named pipe") << Special::Fifo << Error::Kind::NotRegularFile;
    QTest::newRow("socket") << Special::Socket << Error::Kind::NotRegularFile;
    QTest::newRow("folder") << Special::Folder << Error::Kind::IsFolder;
    QTest::newRow("link leading nowhere") << Special::DanglingLink << Error::Kind::FileNotFound;
}

// The same thing at both names, and every operation tried on it: each refuses at once,
// naming the file, and leaves it as it was, with nothing beside it.
void TestHostileFiles::specialFileIsNeverRead()
{
    QFETCH(Special, special);
    QFETCH(Error::Kind, kind);
    QVERIFY(makeSpecial(special, kStoreFileName));
    QVERIFY(makeSpecial(special, kScratchFileName));
    const mode_t storeType = typeAt(kStoreFileName);
    const mode_t scratchType = typeAt(kScratchFileName);

    const HangGuard guard;
    for (const auto &[name, operation] : readingOperations()) {
        const std::optional<Error> error = errorOf(operation);
        QVERIFY2(error, qPrintable(name + " went ahead"));
        QVERIFY2(error->kind() == kind, qPrintable(name + ": " + QString::fromUtf8(error->what())));
        const char *file = name == "read_scratch" ? kScratchFileName : kStoreFileName;
        QCOMPARE(error->file(), std::string(file));
    }
    QCOMPARE(typeAt(kStoreFileName), storeType);
    QCOMPARE(typeAt(kScratchFileName), scratchType);
    QCOMPARE(
        QDir::current().entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name),
        (QStringList{kStoreFileName, kScratchFileName}));
}

void TestHostileFiles::scratchFileIsOnlyItsOwnRegularFile_data()
{
    QTest::addColumn<Special>("special");
    QTest::addColumn<int>("mode"); // of the regular file that was there
    QTest::addColumn<Refusal>("refusal");

    QTest::newRow("link to another file") << Special::LinkToFile << 0 << Refusal(Error::Kind::WriteTargetIsLink);
    QTest::newRow("link leading nowhere") << Special::DanglingLink << 0 << Refusal(Error::Kind::WriteTargetIsLink);
    QTest::newRow("link to /dev/zero") << Special::LinkToDevZero << 0 << Refusal(Error::Kind::WriteTargetIsLink);
    QTest::newRow("folder") << Special::Folder << 0 << Refusal(Error::Kind::WriteTargetIsFolder);
    QTest::newRow("named pipe") << Special::Fifo << 0 << Refusal(Error::Kind::WriteTargetNotRegular);
    QTest::newRow("socket") << Special::Socket << 0 << Refusal(Error::Kind::WriteTargetNotRegular);
    QTest::newRow("readable by all") << Special::RegularFile << 0644 << Refusal();
    QTest::newRow("writable by all") << Special::RegularFile << 0666 << Refusal();
    QTest::newRow("owner-only already") << Special::RegularFile << 0600 << Refusal();
}

void TestHostileFiles::scratchFileIsOnlyItsOwnRegularFile()
{
    QFETCH(Special, special);
    QFETCH(int, mode);
    QFETCH(Refusal, refusal);

    // A file the link leads to, which must stay as it is.
    const QByteArray unrelated = "someone else's file\n";
    QVERIFY(QDir::current().mkdir("elsewhere"));
    QVERIFY(writeFile("elsewhere/notes.txt", unrelated));
    QCOMPARE(::chmod("elsewhere/notes.txt", 0644), 0);
    if (special == Special::LinkToFile)
        QCOMPARE(::symlink("elsewhere/notes.txt", kScratchFileName), 0);
    else if (special == Special::RegularFile)
        QVERIFY(writeFile(kScratchFileName, "{\"old\": 1}") && ::chmod(kScratchFileName, mode_t(mode)) == 0);
    else
        QVERIFY(makeSpecial(special, kScratchFileName));
    const mode_t typeBefore = typeAt(kScratchFileName);

    const Record record = sampleRecord();
    const HangGuard guard;
    const std::optional<Error> error = errorOf([&] { write_scratch(system_file_system(), record, scratch_path()); });
    if (refusal) {
        QVERIFY2(error, "the scratch file was written");
        QVERIFY2(error->kind() == *refusal, error->what());
        QCOMPARE(error->file(), std::string(kScratchFileName));
        QCOMPARE(typeAt(kScratchFileName), typeBefore);
    } else {
        QVERIFY2(!error, error ? error->what() : "");
        QCOMPARE(readFile(kScratchFileName),
                 QByteArray(R"({"keys": 12345, "username": "someone", "password": 67890, "inf": "remark"})"));
        QCOMPARE(typeAt(kScratchFileName), mode_t(S_IFREG));
        QCOMPARE(modeOf(kScratchFileName), 0600);
    }
    QCOMPARE(readFile("elsewhere/notes.txt"), unrelated);
    QCOMPARE(modeOf("elsewhere/notes.txt"), 0644);
    QCOMPARE(
        QDir::current().entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name),
        (QStringList{"elsewhere", kScratchFileName}));
}

QTEST_GUILESS_MAIN(TestHostileFiles)
#include "tst_hostile_files.moc"
