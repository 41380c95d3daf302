// Store rewrites that fail at one of their steps: the temporary file cannot be created
// (no permission, an immutable folder), cannot be written whole (a full file system, the
// file size limit), or cannot be renamed over the store (an immutable store file). Each is
// tried on the store itself and through the buttons that rewrite it. The old store must
// stay intact byte for byte, the failure must be reported, nothing may be left beside the
// store, and once the fault is gone the same action succeeds.

#include "app_harness.h"
#include "robustness_support.h"

#include "store/error.h"
#include "store/json/json_reader.h"
#include "store/records/masking.h"
#include "store/store_file.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quillock;
using namespace quillock::testing;

namespace {

constexpr char kName[] = "alice";
constexpr char kSecret[] = "hunter2!";
constexpr char kNewName[] = "newuser";
constexpr char kNewSecret[] = "abcdef1";
constexpr char kNewRemark[] = "new remark";

// About 40 KB: more than half of the small file system, so that the old store and its
// rewritten copy never fit there together.
constexpr int kRecords = 350;
constexpr char kTmpfsSize[] = "size=64k";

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

// Sets or clears the immutable attribute, which stops even root from changing the file or
// folder. False with the reason when the file system or the process cannot do it.
bool setImmutable(const QString &path, bool on, QString *why)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *why = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    if (!done)
        *why = QString::fromLocal8Bit(std::strerror(errno));
    ::close(fd);
    return done;
}

// Brings one fault about in the harness's folder and takes it away again, at the latest
// when it goes out of scope (before the harness, which removes the folder).
class FaultInjection {
public:
    FaultInjection(Fault fault, const AppHarness &h)
        : fault_(fault)
        , folder_(h.folder())
    {
    }
    FaultInjection(const FaultInjection &) = delete;
    FaultInjection &operator=(const FaultInjection &) = delete;
    ~FaultInjection()
    {
        disarm();
        unmount();
    }

    // Before the old store is written: the full file system must hold it. False with the
    // reason when the fault cannot be brought about here.
    bool prepare(QString *why)
    {
        if (fault_ == Fault::NoPermission && ::geteuid() == 0) {
            *why = QStringLiteral("root writes into any folder whatever its permissions");
            return false;
        }
        if (fault_ != Fault::FullFileSystem)
            return true;
        if (::geteuid() != 0) {
            *why = QStringLiteral("mounting a file system needs root");
            return false;
        }
        QProcess mount;
        mount.start(QStringLiteral("mount"), {"-t", "tmpfs", "-o", kTmpfsSize, "tmpfs", folder_});
        if (!mount.waitForFinished(10'000) || mount.exitStatus() != QProcess::NormalExit || mount.exitCode() != 0) {
            *why = QStringLiteral("cannot mount a small tmpfs here: ")
                + QString::fromLocal8Bit(mount.readAllStandardError()).trimmed();
            return false;
        }
        mounted_ = true;
        // The program resolves the store's name against the working directory, which must
        // now be the mounted folder rather than the one beneath it.
        QDir::setCurrent(folder_);
        return true;
    }

    // Right before the rewrite, whose new text will be `newSizeAtLeast` bytes or more.
    bool arm(qint64 newSizeAtLeast, QString *why)
    {
        switch (fault_) {
        case Fault::NoPermission:
            if (::chmod(QFile::encodeName(folder_).constData(), 0555) != 0) {
                *why = QString::fromLocal8Bit(std::strerror(errno));
                return false;
            }
            chmodded_ = true;
            return true;
        case Fault::ImmutableFolder:
        case Fault::ImmutableStore:
            immutablePath_ = fault_ == Fault::ImmutableFolder ? folder_ : folder_ + QStringLiteral("/kernwl.ini");
            if (!setImmutable(immutablePath_, true, why)) {
                *why = QStringLiteral("cannot make %1 immutable: %2").arg(immutablePath_, *why);
                immutablePath_.clear();
                return false;
            }
            return true;
        case Fault::FullFileSystem:
            return true; // the old store already fills more than half of it
        case Fault::FileSizeLimit: {
            ::getrlimit(RLIMIT_FSIZE, &previousLimit_);
            rlimit lowered = previousLimit_;
            lowered.rlim_cur = static_cast<rlim_t>(newSizeAtLeast - 1);
            if (::setrlimit(RLIMIT_FSIZE, &lowered) != 0) {
                *why = QString::fromLocal8Bit(std::strerror(errno));
                return false;
            }
            limited_ = true;
            return true;
        }
        }
        return false;
    }

    // Takes the fault away; the file system gets room enough.
    void disarm()
    {
        if (limited_)
            ::setrlimit(RLIMIT_FSIZE, &previousLimit_);
        limited_ = false;
        if (chmodded_)
            ::chmod(QFile::encodeName(folder_).constData(), 0700);
        chmodded_ = false;
        QString ignored;
        if (!immutablePath_.isEmpty())
            setImmutable(immutablePath_, false, &ignored);
        immutablePath_.clear();
        if (mounted_)
            QProcess::execute(QStringLiteral("mount"), {"-o", "remount,size=4m", folder_});
    }

private:
    void unmount()
    {
        if (!mounted_)
            return;
        QDir::setCurrent(QDir::tempPath()); // a working directory inside keeps the mount busy
        if (QProcess::execute(QStringLiteral("umount"), {folder_}) != 0)
            ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
        QDir::setCurrent(folder_);
        mounted_ = false;
    }

    Fault fault_;
    QString folder_;
    bool mounted_ = false;
    bool chmodded_ = false;
    bool limited_ = false;
    QString immutablePath_;
    rlimit previousLimit_{};
};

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
    void initTestCase();
    void rewriteFails_data();
    void rewriteFails();
};

void TestFailedWrites::initTestCase()
{
    // Beyond the file size limit a write fails with EFBIG instead of killing the process.
    std::signal(SIGXFSZ, SIG_IGN);
}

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
    FaultInjection injection(fault, h);
    QString why;
    if (!injection.prepare(&why))
        QSKIP(qPrintable(why));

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

    // The rewrite, with the fault in place.
    QString report;
    if (way == Way::StoreLayer) {
        JsonArray elements = read_store(storeName);
        elements.emplace_back(parse_json(kAppended.toStdString(), "appended record"));
        if (!injection.arm(newSizeAtLeast, &why))
            QSKIP(qPrintable(why));
        try {
            write_store(elements, storeName);
            report = QStringLiteral("(write_store returned)");
        } catch (const Error &e) {
            report = QString::fromUtf8(e.what());
        }
        injection.disarm();
        QVERIFY2(report.contains(storeName) && report.contains(QLatin1String("cannot be written")), qPrintable(report));
    } else {
        const char *caption = way == Way::Insert ? "插入数据" : way == Way::Delete ? "删除数据" : "修改";
        h.markConsole();
        if (!injection.arm(newSizeAtLeast, &why))
            QSKIP(qPrintable(why));
        const QString diagnostic = h.press(caption);
        injection.disarm();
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
        JsonArray elements = read_store(storeName);
        elements.emplace_back(parse_json(kAppended.toStdString(), "appended record"));
        write_store(elements, storeName);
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
        QVERIFY(!read_store(storeName).empty());
    }
    QVERIFY(hiddenLeftovers(h.folder()).isEmpty());
}

QTEST_MAIN(TestFailedWrites)
#include "tst_failed_writes.moc"
