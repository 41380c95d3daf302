// Store rewrites that fail at one of their steps: the temporary file cannot be created
// (no permission, an immutable folder), cannot be written whole (a full file system, the
// file size limit), or cannot be renamed over the store (an immutable store file). Each
// fault is a file system of the test's own that refuses the call as the operating system
// would, so that every case runs as any user. Each is tried on the store itself and
// through the buttons that rewrite it. The old store must stay intact byte for byte, the
// failure must be reported, nothing may be left beside the store, and once the fault is
// gone the same action succeeds.

#include "app_harness.h"
#include "refusing_file_systems.h"
#include "robustness_support.h"

#include "store/error.h"
#include "store/json/json_reader.h"
#include "store/records/masking.h"
#include "store/store_file.h"

#include <QDir>
#include <QTest>

#include <cerrno>
#include <memory>

using namespace quillock;
using namespace quillock::testing;

namespace {

constexpr char kName[] = "alice";
constexpr char kSecret[] = "hunter2!";
constexpr char kNewName[] = "newuser";
constexpr char kNewSecret[] = "abcdef1";
constexpr char kNewRemark[] = "new remark";

// About 40 KB: more than half of the small disk, so that the old store and its rewritten
// copy never fit there together.
constexpr int kRecords = 350;
constexpr qint64 kDiskBytes = 64 * 1024;

enum class Fault { NoPermission, ImmutableFolder, FullFileSystem, FileSizeLimit, ImmutableStore };
enum class Way { StoreLayer, Insert, Delete, Modify };

// How the window words each fault's reason.
QString faultWords(Fault fault)
{
    switch (fault) {
    case Fault::NoPermission:
        return QStringLiteral("没有访问权限");
    case Fault::ImmutableFolder:
        return QStringLiteral("操作不被允许");
    case Fault::FullFileSystem:
        return QStringLiteral("磁盘空间不足");
    case Fault::FileSizeLimit:
        return QStringLiteral("文件过大");
    case Fault::ImmutableStore:
        return QStringLiteral("操作不被允许");
    }
    return {};
}

const char *faultName(Fault fault)
{
    switch (fault) {
    case Fault::NoPermission:
        return "no permission on the folder";
    case Fault::ImmutableFolder:
        return "immutable folder";
    case Fault::FullFileSystem:
        return "full file system";
    case Fault::FileSizeLimit:
        return "file size limit";
    case Fault::ImmutableStore:
        return "immutable store file";
    }
    return "";
}

const char *wayName(Way way)
{
    switch (way) {
    case Way::StoreLayer:
        return "write_store";
    case Way::Insert:
        return "插入数据";
    case Way::Delete:
        return "删除数据";
    case Way::Modify:
        return "修改";
    }
    return "";
}

// A fault of the whole folder hits the scratch file of a change before the store.
bool hitsScratchFirst(Fault fault) { return fault == Fault::NoPermission || fault == Fault::ImmutableFolder; }

QByteArray oldStore()
{
    const MaskedPassword masked = encrypt(kSecret);
    const QByteArray target = recordText(QByteArray::fromStdString(masked.pad.toDecimal()), jsonString(kName),
                                         QByteArray::fromStdString(masked.masked.toDecimal()), jsonString("remark"));
    return storeText({generatedRecords(kRecords / 2, 0, 5), target, generatedRecords(kRecords / 2, kRecords / 2, 9)});
}

// The record the store layer appends, in the store's text form.
const QByteArray kAppended = recordText("123456789", jsonString("appended"), "987654321", jsonString("by write_store"));

// A file system that brings the fault about as the operating system would: the folder
// refusing to change (no write permission, or immutable), a disk with room for the old
// store but not for its copy beside it, a file size limit below the new text's size, or a
// store file that cannot be replaced.
std::unique_ptr<FileSystem> faulty(Fault fault, qint64 oldSize, qint64 newSizeAtLeast)
{
    switch (fault) {
    case Fault::NoPermission:
        return std::make_unique<FolderRefusingChanges>(EACCES);
    case Fault::ImmutableFolder:
        return std::make_unique<FolderRefusingChanges>(EPERM);
    case Fault::FullFileSystem:
        return std::make_unique<LimitedWrites>(LimitedWrites::Limit::DiskRoom, std::size_t(kDiskBytes - oldSize));
    case Fault::FileSizeLimit:
        return std::make_unique<LimitedWrites>(LimitedWrites::Limit::FileSize, std::size_t(newSizeAtLeast - 1));
    case Fault::ImmutableStore:
        return std::make_unique<FileRefusingReplacement>(QStringLiteral("kernwl.ini"));
    }
    return nullptr;
}

// Files the program's rewrites of the store or the scratch file left behind.
QStringList hiddenLeftovers(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden | QDir::System);
}

QString stderrOrNothing(const QString &text) { return text.isEmpty() ? QStringLiteral("(nothing)") : text; }

} // namespace

Q_DECLARE_METATYPE(Fault)
Q_DECLARE_METATYPE(Way)

class TestFailedWrites : public QObject {
    Q_OBJECT

private slots:
    void rewriteFails_data();
    void rewriteFails();
};

void TestFailedWrites::rewriteFails_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<Way>("way");
    for (Fault fault : {Fault::NoPermission, Fault::ImmutableFolder, Fault::FullFileSystem, Fault::FileSizeLimit,
                        Fault::ImmutableStore})
        for (Way way : {Way::StoreLayer, Way::Insert, Way::Delete, Way::Modify})
            QTest::addRow("%s | %s", faultName(fault), wayName(way)) << fault << way;
}

void TestFailedWrites::rewriteFails()
{
    QFETCH(Fault, fault);
    QFETCH(Way, way);

    AppHarness h;
    const QByteArray old = oldStore();
    h.writeStore(old);
    QCOMPARE(h.storeBytes(), old);
    h.fillInsertBoxes(QString::fromLatin1(kNewName), QString::fromLatin1(kNewSecret), QString::fromLatin1(kNewRemark));
    if (way == Way::Delete || way == Way::Modify)
        h.setSearchText(QString::fromLatin1(kName));
    // The new text is the old one with a record more, a record fewer, or one changed.
    const qint64 newSizeAtLeast = way == Way::Delete || way == Way::Modify ? old.size() - 400 : old.size() + 2;
    const QString storeName = QStringLiteral("kernwl.ini");
    const QString failedFile = way == Way::Modify && hitsScratchFirst(fault) ? QStringLiteral("tem.ini") : storeName;
    const std::unique_ptr<FileSystem> files = faulty(fault, old.size(), newSizeAtLeast);

    // The rewrite, with the fault in place.
    QString report;
    if (way == Way::StoreLayer) {
        JsonArray elements = read_store(system_file_system(), storeName);
        elements.emplace_back(parse_json(kAppended.toStdString(), "appended record"));
        try {
            write_store(*files, elements, storeName);
            report = QStringLiteral("(write_store returned)");
        } catch (const Error &e) {
            report = QString::fromUtf8(e.what());
        }
        QVERIFY2(report.contains(storeName) && report.contains(QLatin1String("cannot be written")), qPrintable(report));
    } else {
        const char *caption = way == Way::Insert ? "插入数据" : way == Way::Delete ? "删除数据" : "修改";
        h.markConsole();
        QString diagnostic;
        {
            FileSystemInPlace inPlace(h, *files);
            diagnostic = h.press(caption);
        }
        const QString logged = h.consoleSinceMark();
        const QString done = way == Way::Insert ? u8("数据插入完成\n")
            : way == Way::Delete                ? u8("数据删除完成\n")
                                                : u8("数据存储完成，总用时");
        QVERIFY2(!logged.contains(done), qPrintable(logged));
        if (way == Way::Modify) {
            // The change reports the failure itself, in the console and in a box.
            QCOMPARE(diagnostic, QString());
            QCOMPARE(h.boxes().shown.size(), std::size_t(1));
            const ShownBox &box = h.boxes().shown.front();
            QCOMPARE(box.title, u8("函数报错>"));
            report = box.message;
            QVERIFY2(logged.contains(report + QLatin1Char('\n')), qPrintable(logged));
            QCOMPARE(logged.contains(u8("数据修改完成\n")), !hitsScratchFirst(fault));
        } else {
            QVERIFY(h.boxes().shown.empty());
            report = diagnostic;
        }
        // Told in the window's language, naming the file and the system's reason.
        const QString told = failedFile + QStringLiteral("：无法写入：") + faultWords(fault);
        QVERIFY2(
            report.contains(told),
            qPrintable(QStringLiteral("reported: ") + stderrOrNothing(report) + QStringLiteral(", expected: ") + told));
    }
    qInfo("%s", qPrintable(report));

    QVERIFY2(h.storeBytes() == old, qPrintable(describeDifference(h.storeBytes(), old)));
    QVERIFY2(hiddenLeftovers(h.folder()).isEmpty(), qPrintable(hiddenLeftovers(h.folder()).join(QLatin1Char(' '))));

    // With the fault gone, the same rewrite succeeds.
    h.markConsole();
    h.boxes().shown.clear();
    if (way == Way::StoreLayer) {
        JsonArray elements = read_store(system_file_system(), storeName);
        elements.emplace_back(parse_json(kAppended.toStdString(), "appended record"));
        write_store(system_file_system(), elements, storeName);
        QCOMPARE(h.storeBytes(), old.chopped(1) + ", " + kAppended + ']');
    } else {
        const char *caption = way == Way::Insert ? "插入数据" : way == Way::Delete ? "删除数据" : "修改";
        const QString diagnostic = h.press(caption);
        QVERIFY2(diagnostic.isEmpty(), qPrintable(diagnostic));
        QVERIFY(h.boxes().shown.empty());
        const QString done = way == Way::Insert ? u8("数据插入完成\n")
            : way == Way::Delete                ? u8("数据删除完成\n")
                                                : u8("数据存储完成，总用时");
        QVERIFY2(h.consoleSinceMark().contains(done), qPrintable(h.consoleSinceMark()));
        QVERIFY(h.storeBytes() != old);
        QVERIFY(!read_store(system_file_system(), storeName).empty());
    }
    QVERIFY(hiddenLeftovers(h.folder()).isEmpty());
}

QTEST_MAIN(TestFailedWrites)
#include "tst_failed_writes.moc"
