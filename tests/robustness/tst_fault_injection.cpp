// Every file call an action makes, failing one at a time. A clean run of the action counts
// its calls; then call k is made to fail, for every k, with EIO, with ENOSPC, interrupted by
// a signal (which must be made again and succeed), and as a short read or write where the
// call is one. Each run is made through the window's buttons, and then:
//   - the store holds the old text or the new one, byte for byte, and the user was told
//     the change was done exactly when the store holds the new one;
//   - tem.ini holds the snapshot it held before or the new one;
//   - no temporary file is left beside them, and no descriptor stays open;
//   - the user was told exactly one of "done" or "failed", a failure in Chinese naming
//     the file;
//   - the same action, repeated without the fault after a failure, succeeds once.
// Then the same walk with the process dying before call k (every call from there on is
// refused and nothing is cleaned up), a fresh start and one more record added: the store
// is the old or the new text plus that record, and no temporary file remains.
// Then the same walk with the power cut after call k, for every k from 0 (before the
// first call) to the last: what was not synced is lost, and so is every name the folder's
// sync had not made durable. The store must come back as exactly the old text or exactly
// the new one, the new one from the folder's sync on; tem.ini may be lost, but is never a
// record it does not hold.
// The faults these runs found have cases of their own below.

#include "app_harness.h"
#include "failing_file_system.h"
#include "power_loss_file_system.h"

#include "store/json/json_reader.h"
#include "store/json/json_writer.h"
#include "store/records/masking.h"
#include "store/records/record.h"
#include "store/store_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>

using namespace quillock;
using namespace quillock::testing;

namespace {

enum class Action { Add, Change, Delete, List, Search, RowLookup };
enum class Variant { Eio, Enospc, Interrupted, Short, Crash };

const char *variantName(Variant variant)
{
    switch (variant) {
    case Variant::Eio:
        return "EIO";
    case Variant::Enospc:
        return "ENOSPC";
    case Variant::Interrupted:
        return "EINTR";
    case Variant::Short:
        return "short read or write";
    case Variant::Crash:
        return "killed before the call";
    }
    return "";
}

const char *buttonOf(Action action)
{
    switch (action) {
    case Action::Add:
        return "插入数据";
    case Action::Change:
        return "修改";
    case Action::Delete:
        return "删除数据";
    case Action::List:
        return "所有数据";
    case Action::Search:
    case Action::RowLookup:
        return "搜索";
    }
    return "";
}

// The button, and for the two lookups through "搜索" which one.
const char *actionName(Action action)
{
    switch (action) {
    case Action::Search:
        return "搜索 by the search box";
    case Action::RowLookup:
        return "搜索 by the selected row";
    default:
        return buttonOf(action);
    }
}

bool changesTheStore(Action action)
{
    return action == Action::Add || action == Action::Change || action == Action::Delete;
}

template <class Value>
QByteArray textOf(const Value &value)
{
    return QByteArray::fromStdString(store_json_text(value));
}

Record someRecord(const char *name, const char *secret, const char *remark)
{
    const MaskedPassword masked = encrypt(secret);
    return make_record(masked.pad, name, masked.masked, remark);
}

// Files whose names start with a dot: the temporary files of the store and of tem.ini.
QStringList hiddenFiles(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden | QDir::System);
}

// What the user was told by one press.
struct Told {
    QString console; // since the press
    QString stderrText;
    std::vector<ShownBox> boxes;
};

// The store, tem.ini and the boxes of one scene, and what an action on them should give.
// With `fillers`, that many more records come between the first and the one acted on: a
// store of a megabyte and more is read in two parts at once.
class Scene {
public:
    explicit Scene(Action action, int fillers = 0)
        : action_(action)
        , fillers_(fillers)
        , alice_(someRecord("alice", "alice-pw!", "remark a"))
        , bob_(someRecord("bob", "bob-pass!", "remark b"))
        , dave_(someRecord("dave", "dave-pw!!", "remark d"))
        , earlier_(someRecord("earlier", "earlier!!", "an earlier change"))
    {
        JsonArray before{JsonValue(alice_)};
        for (int i = 0; i < fillers; ++i) {
            const std::string name = "filler" + std::to_string(i);
            before.push_back(JsonValue(someRecord(name.c_str(), "filler-pw!", "a remark of a filler record")));
        }
        const auto store = [&before](std::initializer_list<JsonValue> rest) {
            JsonArray all = before;
            all.insert(all.end(), rest.begin(), rest.end());
            return textOf(all);
        };
        oldStore_ = store({JsonValue(bob_), JsonValue(dave_)});
        Record changed = bob_;
        changed.set(member::inf, JsonValue::string("changed remark"));
        oldScratch_ = textOf(JsonValue(earlier_));
        newScratch_ = oldScratch_;
        switch (action) {
        case Action::Change:
            newStore_ = store({JsonValue(dave_), JsonValue(changed)});
            newScratch_ = textOf(JsonValue(bob_));
            break;
        case Action::Delete:
            newStore_ = store({JsonValue(dave_)});
            break;
        default:
            newStore_ = oldStore_; // an added record is checked by what it holds
        }
    }

    // The files as they were before the action, the boxes filled, the row selected.
    void reset(AppHarness &h) const
    {
        for (const QString &name : hiddenFiles(h.folder()))
            QFile::remove(QDir(h.folder()).filePath(name));
        h.writeStore(oldStore_);
        QFile scratch(QDir(h.folder()).filePath(kScratchFile));
        if (!scratch.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || scratch.write(oldScratch_) != oldScratch_.size())
            qFatal("cannot write tem.ini");
        scratch.close();
        h.fillInsertBoxes(action_ == Action::Add ? u8("erin") : QString(),
                          action_ == Action::Add ? u8("erin-pw!") : QString(),
                          action_ == Action::Add ? u8("remark e") : u8("changed remark"));
        h.setSearchText(action_ == Action::RowLookup || action_ == Action::List ? QString() : u8("bob"));
        if (action_ == Action::RowLookup)
            h.selectRows({1 + fillers_}); // bob's
        h.markConsole();
        h.boxes().shown.clear();
    }

    Told press(AppHarness &h) const
    {
        h.markConsole();
        h.boxes().shown.clear();
        Told told;
        told.stderrText = h.press(buttonOf(action_));
        told.console = h.consoleSinceMark();
        told.boxes = h.boxes().shown;
        return told;
    }

    // The files as reset() leaves them, then one press with nothing failing: the calls it
    // made, in order, and what it told. The press also opens whatever the process keeps open
    // for good (the random source), so that the runs after it can be compared.
    std::vector<FileCall> callsOfACleanPress(AppHarness &h, Told *told = nullptr) const
    {
        reset(h);
        FailingFileSystem counting;
        FileSystemInPlace inPlace(h, counting);
        const Told clean = press(h);
        if (told)
            *told = clean;
        return counting.calls();
    }

    bool storeIsOld(const QByteArray &store) const { return store == oldStore_; }

    // Whether the store holds the action's new text: for an add, the old records and after
    // them the one record added, with its password masked.
    bool storeIsNew(const QByteArray &store) const
    {
        if (!changesTheStore(action_))
            return false;
        if (action_ != Action::Add)
            return store == newStore_;
        const QByteArray head = oldStore_.chopped(1) + ", ";
        if (!store.startsWith(head) || !store.endsWith(']'))
            return false;
        try {
            const JsonValue added = parse_json(store.mid(head.size()).chopped(1).toStdString(), "added");
            const Record *record = added.asObject();
            return record && member_text(*record, member::username) == "erin"
                && member_text(*record, member::inf) == "remark e"
                && decrypt(number_member(*record, member::password), number_member(*record, member::keys)) == "erin-pw!"
                && textOf(added) == store.mid(head.size()).chopped(1);
        } catch (const std::exception &) {
            return false;
        }
    }

    bool scratchIsOldOrNew(const QByteArray &scratch) const { return scratch == oldScratch_ || scratch == newScratch_; }

    // Whether the user was told the action was done.
    bool toldDone(const Told &told) const
    {
        switch (action_) {
        case Action::Add:
            return told.console.contains(u8("数据插入完成\n"));
        case Action::Change:
            return told.console.contains(u8("数据存储完成，总用时"));
        case Action::Delete:
            return told.console.contains(u8("数据删除完成\n"));
        case Action::List:
            return told.console.contains(u8("数据写入示完成\n"));
        case Action::Search:
            return told.console.contains(u8("数据搜索成功，用户名匹配成功，匹配到的用户名为：bob"));
        case Action::RowLookup:
            return told.console.contains(u8("数据搜索成功，用户名匹配成功，匹配到的用户名为：bob\n"));
        }
        return false;
    }

    // The failure the user was told of: on the standard error stream, or (for the change
    // and the lookup by row, which report their own failures) in a box and the console.
    std::vector<QString> failuresTold(const Told &told) const
    {
        std::vector<QString> failures;
        if (!told.stderrText.isEmpty())
            failures.push_back(told.stderrText.trimmed().remove(QRegularExpression(QStringLiteral("^quillock: "))));
        for (const ShownBox &box : told.boxes) {
            if (box.title == u8("函数报错>")) {
                failures.push_back(box.message);
                if (!told.console.contains(box.message + u8("\n")))
                    failures.push_back(u8("(the box's text is missing from the console)"));
            }
        }
        return failures;
    }

private:
    Action action_;
    int fillers_;
    Record alice_, bob_, dave_, earlier_;
    QByteArray oldStore_, newStore_, oldScratch_, newScratch_;
};

QString describe(const Told &told)
{
    QString boxes;
    for (const ShownBox &box : told.boxes)
        boxes += QStringLiteral("[%1|%2]").arg(box.title, box.message);
    return QStringLiteral("console: %1\nstderr: %2\nboxes: %3").arg(told.console, told.stderrText, boxes);
}

// The error number's words as the window gives them.
QString wordsOf(int error)
{
    switch (error) {
    case EIO:
        return u8("输入输出错误");
    case ENOSPC:
        return u8("磁盘空间不足");
    }
    return {};
}

// A failure as the user reads it: the file, a full-width colon, then Chinese only.
bool isChineseNamingAFile(const QString &failure)
{
    static const QRegularExpression shape(QStringLiteral("^(kernwl\\.ini|tem\\.ini)：[^A-Za-z]+$"));
    return shape.match(failure).hasMatch();
}

const QString kUnsyncedWarning = u8("已经写入，但");

// Whether a call recorded is one of this name, on whatever file.
auto named(const char *name)
{
    return [name](const FileCall &call) { return call.name == name; };
}

// A file system whose writes can be made to fail for want of space, whose removals can fail
// with an I/O error, which can keep no locks, and on which the files of some names belong
// to another user; everything else is the operating system's.
class TroubledFileSystem : public FailingFileSystem {
public:
    bool writesFail = false;
    bool removalsFail = false;
    bool keepsNoLocks = false;
    QStringList othersFiles; // names, in any folder

protected:
    ssize_t doWrite(int fd, const char *bytes, std::size_t size) override
    {
        if (writesFail) {
            errno = ENOSPC;
            return -1;
        }
        return FailingFileSystem::doWrite(fd, bytes, size);
    }
    int doRemove(const char *path) override
    {
        if (removalsFail) {
            errno = EIO;
            return -1;
        }
        return FailingFileSystem::doRemove(path);
    }
    int doLockExclusive(int fd) override
    {
        if (keepsNoLocks) {
            errno = ENOLCK;
            return -1;
        }
        return FailingFileSystem::doLockExclusive(fd);
    }
    int doLstat(const char *path, struct stat &info) override
    {
        const int result = FailingFileSystem::doLstat(path, info);
        if (result == 0 && othersFiles.contains(QFileInfo(QFile::decodeName(path)).fileName()))
            info.st_uid = ::geteuid() + 1;
        return result;
    }
};

} // namespace

Q_DECLARE_METATYPE(Action)
Q_DECLARE_METATYPE(Variant)

class TestFaultInjection : public QObject {
    Q_OBJECT

private slots:
    void everyCallFailingOnce_data();
    void everyCallFailingOnce();
    void killedBeforeEveryCall_data();
    void killedBeforeEveryCall();
    void powerCutBeforeAndAfterEveryCall_data();
    void powerCutBeforeAndAfterEveryCall();
    void changeMadeButFolderNotSynced_data();
    void changeMadeButFolderNotSynced();
    void failedChmodLeavesNoTemporaryFile_data();
    void failedChmodLeavesNoTemporaryFile();
    void rareErrorIsToldWithItsNumberAndName();
    void lockThatFailsChangesNothing_data();
    void lockThatFailsChangesNothing();
    void unremovableTemporaryIsNamedAndRemovedLater_data();
    void unremovableTemporaryIsNamedAndRemovedLater();
    void sweepLeavesAnotherUsersFile_data();
    void sweepLeavesAnotherUsersFile();
};

void TestFaultInjection::everyCallFailingOnce_data()
{
    QTest::addColumn<Action>("action");
    QTest::addColumn<Variant>("variant");
    QTest::addColumn<int>("fillers");
    for (Action action :
         {Action::Add, Action::Change, Action::Delete, Action::List, Action::Search, Action::RowLookup}) {
        for (Variant variant : {Variant::Eio, Variant::Enospc, Variant::Interrupted, Variant::Short})
            QTest::addRow("%s | %s", actionName(action), variantName(variant)) << action << variant << 0;
        // A large store, which a lookup reads in two parts at once: a call of either part
        // fails.
        for (Variant variant : {Variant::Eio, Variant::Short})
            QTest::addRow("%s | %s | large store", actionName(action), variantName(variant))
                << action << variant << 9000;
    }
}

void TestFaultInjection::everyCallFailingOnce()
{
    QFETCH(Action, action);
    QFETCH(Variant, variant);
    QFETCH(int, fillers);

    AppHarness h;
    const Scene scene(action, fillers);

    Told clean;
    const std::vector<FileCall> calls = scene.callsOfACleanPress(h, &clean);
    QVERIFY2(scene.toldDone(clean) && clean.stderrText.isEmpty(), qPrintable(describe(clean)));
    QVERIFY(!calls.empty());
    // The lookups read a large store in two parts at once.
    if (fillers > 0 && (action == Action::Search || action == Action::RowLookup))
        QVERIFY2(std::any_of(calls.begin(), calls.end(), named("pread")), "the large store was not read in two");

    int runs = 0;
    for (int k = 1; k <= static_cast<int>(calls.size()); ++k) {
        const FileCall &call = calls[static_cast<std::size_t>(k - 1)];
        if (variant == Variant::Short && call.name != "read" && call.name != "pread" && call.name != "write")
            continue;
        ++runs;
        const QString where = QStringLiteral("call %1 of %2 (%3 %4): ")
                                  .arg(k)
                                  .arg(calls.size())
                                  .arg(QString::fromStdString(call.name), QString::fromStdString(call.file));
        scene.reset(h);
        const QStringList descriptorsBefore = descriptorsInto(h.folder());

        InjectedFault fault;
        fault.at = k;
        fault.kind = variant == Variant::Interrupted ? InjectedFault::Interrupt
            : variant == Variant::Short              ? InjectedFault::Short
                                                     : InjectedFault::Fail;
        fault.error = variant == Variant::Enospc ? ENOSPC : EIO;
        FailingFileSystem failing(fault);
        Told told;
        {
            FileSystemInPlace inPlace(h, failing);
            told = scene.press(h);
        }
        const QString context = where + describe(told);
        QVERIFY2(failing.reached(), qPrintable(context));

        // Exactly one of done and failed, a failure in Chinese naming the file.
        const bool done = scene.toldDone(told);
        const std::vector<QString> failures = scene.failuresTold(told);
        QVERIFY2(done != !failures.empty(), qPrintable(context));
        QVERIFY2(failures.size() <= 1, qPrintable(context));
        for (const QString &failure : failures) {
            QVERIFY2(isChineseNamingAFile(failure), qPrintable(context));
            QVERIFY2(failure.contains(wordsOf(fault.error)), qPrintable(context));
        }
        // A call that is interrupted is made again; a short one is finished by the next.
        if (variant == Variant::Interrupted || variant == Variant::Short)
            QVERIFY2(done && !told.console.contains(kUnsyncedWarning), qPrintable(context));
        // Once the new text is in place, only the folder's sync is left: its failure is a
        // warning after the usual lines, not a failure.
        const bool folderSync = call.name == kOpenFolder || (k > 1 && calls[std::size_t(k - 2)].name == kOpenFolder);
        QCOMPARE(told.console.contains(kUnsyncedWarning), folderSync && fault.kind == InjectedFault::Fail);

        // The files: old or new, as told; nothing left beside them; nothing left open.
        const QByteArray store = h.storeBytes();
        const bool isNew = scene.storeIsNew(store);
        QVERIFY2(isNew || scene.storeIsOld(store), qPrintable(context));
        if (changesTheStore(action))
            QVERIFY2(isNew == done, qPrintable(context));
        QVERIFY2(scene.scratchIsOldOrNew(h.scratchBytes()), qPrintable(context));
        QVERIFY2(hiddenFiles(h.folder()).isEmpty(), qPrintable(context + hiddenFiles(h.folder()).join(' ')));
        QVERIFY2(failing.openDescriptors().empty(), qPrintable(context));
        QCOMPARE(descriptorsInto(h.folder()), descriptorsBefore);

        // After a failure the same action, without the fault, succeeds once.
        if (!done) {
            const Told again = scene.press(h);
            QVERIFY2(scene.toldDone(again) && scene.failuresTold(again).empty(),
                     qPrintable(context + QStringLiteral("\nagain: ") + describe(again)));
            if (changesTheStore(action))
                QVERIFY2(scene.storeIsNew(h.storeBytes()), qPrintable(context));
            QVERIFY(hiddenFiles(h.folder()).isEmpty());
        }
    }
    qInfo("%d runs over %d calls", runs, static_cast<int>(calls.size()));
}

void TestFaultInjection::killedBeforeEveryCall_data()
{
    QTest::addColumn<Action>("action");
    for (Action action : {Action::Add, Action::Change, Action::Delete, Action::List})
        QTest::addRow("%s", actionName(action)) << action;
}

void TestFaultInjection::killedBeforeEveryCall()
{
    QFETCH(Action, action);

    AppHarness h;
    const Scene scene(action);
    const int calls = static_cast<int>(scene.callsOfACleanPress(h).size());
    const Scene afterwards(Action::Add); // the record added after the fresh start

    for (int k = 1; k <= calls; ++k) {
        const QString where = QStringLiteral("killed before call %1 of %2").arg(k).arg(calls);
        scene.reset(h);
        InjectedFault fault;
        fault.kind = InjectedFault::Crash;
        fault.at = k;
        FailingFileSystem dying(fault);
        {
            FileSystemInPlace inPlace(h, dying);
            scene.press(h);
        }
        dying.closeWhatTheDeadProcessHeld();

        const QByteArray store = h.storeBytes();
        const bool isNew = scene.storeIsNew(store);
        QVERIFY2(isNew || scene.storeIsOld(store), qPrintable(where));
        QVERIFY2(scene.scratchIsOldOrNew(h.scratchBytes()), qPrintable(where));

        // A fresh start, and one more record.
        h.fillInsertBoxes(u8("frank"), u8("frank-pw!"), u8("remark f"));
        h.markConsole();
        const QString diagnostic = h.press("插入数据");
        QVERIFY2(diagnostic.isEmpty() && h.consoleSinceMark().contains(u8("数据插入完成\n")),
                 qPrintable(where + diagnostic));
        const QByteArray after = h.storeBytes();
        QVERIFY2(after.startsWith(store.chopped(1) + ", "), qPrintable(where));
        const JsonValue added = parse_json(after.mid(store.size() + 1).chopped(1).toStdString(), "added");
        QVERIFY2(added.asObject() && member_text(*added.asObject(), member::username) == "frank", qPrintable(where));
        QVERIFY2(hiddenFiles(h.folder()).isEmpty(), qPrintable(where + hiddenFiles(h.folder()).join(' ')));
        QVERIFY2(descriptorsInto(h.folder()).isEmpty(), qPrintable(where + descriptorsInto(h.folder()).join(' ')));
    }
    qInfo("%d runs", calls);
}

void TestFaultInjection::powerCutBeforeAndAfterEveryCall_data()
{
    QTest::addColumn<Action>("action");
    for (Action action : {Action::Add, Action::Change, Action::Delete})
        QTest::addRow("%s", actionName(action)) << action;
}

void TestFaultInjection::powerCutBeforeAndAfterEveryCall()
{
    QFETCH(Action, action);

    AppHarness h;
    const Scene scene(action);
    const std::vector<FileCall> calls = scene.callsOfACleanPress(h);
    const QString scratch = QDir(h.folder()).filePath(kScratchFile);
    std::optional<int> firstNew; // the first cut that leaves the new store

    for (int cut = 0; cut <= static_cast<int>(calls.size()); ++cut) {
        const QString where = QStringLiteral("power cut after call %1 of %2").arg(cut).arg(calls.size());
        scene.reset(h);
        PowerLossFileSystem power(h.folder(), cut);
        {
            FileSystemInPlace inPlace(h, power);
            scene.press(h);
        }
        QVERIFY2(power.calls() >= cut, qPrintable(where));
        power.losePower();

        QVERIFY2(h.storeExists(), qPrintable(where));
        const QByteArray store = h.storeBytes();
        QVERIFY2(scene.storeIsOld(store) || scene.storeIsNew(store), qPrintable(where + ": " + store));
        // Once new, new for good; and a change the user was told was done survives.
        if (scene.storeIsNew(store) && !firstNew)
            firstNew = cut;
        QVERIFY2(scene.storeIsNew(store) == (firstNew && cut >= *firstNew), qPrintable(where));
        if (cut == static_cast<int>(calls.size()))
            QVERIFY2(scene.storeIsNew(store), qPrintable(where));
        // Lost, or not a record at all, or one of the two records it held.
        if (QFile::exists(scratch)) {
            std::optional<QByteArray> record;
            try {
                record = textOf(JsonValue(read_scratch(system_file_system(), scratch)));
            } catch (const Error &) {
            }
            QVERIFY2(!record || scene.scratchIsOldOrNew(*record), qPrintable(where));
        }

        // The program starts again on what the disk brought back, and adds a record.
        h.fillInsertBoxes(u8("frank"), u8("frank-pw!"), u8("remark f"));
        h.markConsole();
        const QString diagnostic = h.press("插入数据");
        QVERIFY2(diagnostic.isEmpty() && h.consoleSinceMark().contains(u8("数据插入完成\n")),
                 qPrintable(where + diagnostic));
        QVERIFY2(h.storeBytes().startsWith(store.chopped(1) + ", "), qPrintable(where));
        QVERIFY2(hiddenFiles(h.folder()).isEmpty(), qPrintable(where + hiddenFiles(h.folder()).join(' ')));
    }
    // The new store is durable from the sync of its folder on, which follows opening it.
    QVERIFY(firstNew && *firstNew >= 2);
    const FileCall &synced = calls[std::size_t(*firstNew - 1)];
    QCOMPARE(QString::fromStdString(synced.name), QStringLiteral("sync"));
    QCOMPARE(QString::fromStdString(calls[std::size_t(*firstNew - 2)].name), QString::fromLatin1(kOpenFolder));
    QCOMPARE(QDir(QString::fromStdString(synced.file)).canonicalPath(), QDir(h.folder()).canonicalPath());
    qInfo("%d cuts", static_cast<int>(calls.size()) + 1);
}

// Once the new text has been renamed into place the change is made; a folder that cannot be
// synced afterwards is told as a warning after the action's usual lines, never as a
// failure, which would invite the user to make the change a second time.
void TestFaultInjection::changeMadeButFolderNotSynced_data()
{
    QTest::addColumn<Action>("action");
    QTest::addColumn<bool>("opening"); // else syncing
    QTest::addColumn<QString>("lines");
    const QString openWarning = u8("kernwl.ini：已经写入，但无法打开所在的文件夹来同步它：输入输出错误。"
                                   "修改已经完成，不要重复操作；但如果现在断电，这次修改可能会丢失\n");
    const QString syncWarning = u8("kernwl.ini：已经写入，但无法同步所在的文件夹：输入输出错误。"
                                   "修改已经完成，不要重复操作；但如果现在断电，这次修改可能会丢失\n");
    QTest::newRow("插入数据, opening the folder") << Action::Add << true << u8("数据插入完成\n") + openWarning;
    QTest::newRow("插入数据, syncing the folder") << Action::Add << false << u8("数据插入完成\n") + syncWarning;
    QTest::newRow("删除数据, syncing the folder") << Action::Delete << false << u8("数据删除完成\n") + syncWarning;
    QTest::newRow("修改, syncing the folder") << Action::Change << false << u8("秒\n") + syncWarning;
}

void TestFaultInjection::changeMadeButFolderNotSynced()
{
    QFETCH(Action, action);
    QFETCH(bool, opening);
    QFETCH(QString, lines);

    AppHarness h;
    const Scene scene(action);
    const std::vector<FileCall> calls = scene.callsOfACleanPress(h);
    const auto folderOpen = std::find_if(calls.begin(), calls.end(), named(kOpenFolder));
    QVERIFY(folderOpen != calls.end());

    scene.reset(h);
    InjectedFault fault;
    fault.kind = InjectedFault::Fail;
    fault.at = static_cast<int>(folderOpen - calls.begin()) + (opening ? 1 : 2);
    FailingFileSystem failing(fault);
    Told told;
    {
        FileSystemInPlace inPlace(h, failing);
        told = scene.press(h);
    }
    QVERIFY(failing.reached());
    QVERIFY2(told.console.endsWith(lines), qPrintable(describe(told)));
    QCOMPARE(h.consoleColour(), QStringLiteral("red"));
    QCOMPARE(told.stderrText, QString());
    QVERIFY(told.boxes.empty());
    QVERIFY(scene.storeIsNew(h.storeBytes()));
}

// The temporary file is created before its permissions are set: when setting them fails,
// the file is removed and closed all the same, for the store and for tem.ini.
void TestFaultInjection::failedChmodLeavesNoTemporaryFile_data()
{
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("failure");
    QTest::newRow("the store's") << Action::Add << u8("kernwl.ini：无法写入：输入输出错误");
    QTest::newRow("tem.ini's") << Action::Change << u8("tem.ini：无法写入：输入输出错误");
}

void TestFaultInjection::failedChmodLeavesNoTemporaryFile()
{
    QFETCH(Action, action);
    QFETCH(QString, failure);

    AppHarness h;
    const Scene scene(action);
    // The last one: a change creates the store's new text while it looks the record up,
    // and tem.ini's after that.
    const std::vector<FileCall> calls = scene.callsOfACleanPress(h);
    const auto lastChmod = std::find_if(calls.rbegin(), calls.rend(), named("chmod"));
    QVERIFY(lastChmod != calls.rend());
    const auto chmod = std::prev(lastChmod.base());

    scene.reset(h);
    const QStringList descriptorsBefore = descriptorsInto(h.folder());
    InjectedFault fault;
    fault.kind = InjectedFault::Fail;
    fault.at = static_cast<int>(chmod - calls.begin()) + 1;
    FailingFileSystem failing(fault);
    Told told;
    {
        FileSystemInPlace inPlace(h, failing);
        told = scene.press(h);
    }
    QCOMPARE(scene.failuresTold(told), std::vector<QString>{failure});
    QCOMPARE(hiddenFiles(h.folder()), QStringList());
    QCOMPARE(descriptorsInto(h.folder()), descriptorsBefore);
    QVERIFY(scene.storeIsOld(h.storeBytes()));
}

// An error number the window has no words for is told by its number and symbolic name,
// never in the system's English.
void TestFaultInjection::rareErrorIsToldWithItsNumberAndName()
{
    AppHarness h;
    const Scene scene(Action::List);
    const std::vector<FileCall> calls = scene.callsOfACleanPress(h);
    const auto read = std::find_if(calls.begin(), calls.end(), named("read"));
    QVERIFY(read != calls.end());

    InjectedFault fault;
    fault.kind = InjectedFault::Fail;
    fault.at = static_cast<int>(read - calls.begin()) + 1;
    fault.error = EREMOTEIO;
    FailingFileSystem failing(fault);
    Told told;
    {
        FileSystemInPlace inPlace(h, failing);
        told = scene.press(h);
    }
    QCOMPARE(told.stderrText, u8("quillock: kernwl.ini：无法读取：系统错误 121（EREMOTEIO）\n"));
}

void TestFaultInjection::lockThatFailsChangesNothing_data()
{
    QTest::addColumn<Action>("action");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("failure"); // on the standard error stream; none: the change is made unlocked
    const QString eio = u8("quillock: kernwl.ini：无法锁定它：输入输出错误，没有做任何修改\n");
    const QString enospc = u8("quillock: kernwl.ini：无法锁定它：磁盘空间不足，没有做任何修改\n");
    for (Action action : {Action::Add, Action::Change, Action::Delete}) {
        QTest::addRow("%s, EIO", actionName(action)) << action << EIO << eio;
        QTest::addRow("%s, ENOSPC", actionName(action)) << action << ENOSPC << enospc;
        QTest::addRow("%s, a file system that keeps no locks", actionName(action)) << action << ENOLCK << QString();
    }
}

// Locking the store fails for another reason than another copy holding it: the change
// fails and says so, and nothing changes. Only a file system that keeps no locks at all
// lets the change go ahead unlocked.
void TestFaultInjection::lockThatFailsChangesNothing()
{
    QFETCH(Action, action);
    QFETCH(int, error);
    QFETCH(QString, failure);

    AppHarness h;
    const Scene scene(action);
    const std::vector<FileCall> calls = scene.callsOfACleanPress(h);
    const auto lock = std::find_if(calls.begin(), calls.end(), named("lock"));
    QVERIFY(lock != calls.end());

    scene.reset(h);
    const QByteArray scratchBefore = h.scratchBytes();
    InjectedFault fault;
    fault.kind = InjectedFault::Fail;
    fault.at = static_cast<int>(lock - calls.begin()) + 1;
    fault.error = error;
    FailingFileSystem failing(fault);
    Told told;
    {
        FileSystemInPlace inPlace(h, failing);
        told = scene.press(h);
    }
    QVERIFY(failing.reached());
    QVERIFY(told.boxes.empty());
    QCOMPARE(told.stderrText, failure);
    QCOMPARE(scene.toldDone(told), failure.isEmpty());
    if (failure.isEmpty()) {
        QVERIFY(scene.storeIsNew(h.storeBytes()));
    } else {
        QVERIFY(scene.storeIsOld(h.storeBytes()));
        QCOMPARE(h.scratchBytes(), scratchBefore);
    }
    QCOMPARE(hiddenFiles(h.folder()), QStringList());
}

void TestFaultInjection::unremovableTemporaryIsNamedAndRemovedLater_data()
{
    QTest::addColumn<bool>("keepsNoLocks");
    QTest::newRow("locks kept") << false;
    // Without the lock there is no sweep of leftovers: only the retry removes it.
    QTest::newRow("a file system that keeps no locks") << true;
}

// A rewrite fails, and so does the removal of its temporary file: the failure names the
// file that stays. Every later failure names it while it stays; the next change that can
// remove it does.
void TestFaultInjection::unremovableTemporaryIsNamedAndRemovedLater()
{
    QFETCH(bool, keepsNoLocks);

    AppHarness h;
    const Scene scene(Action::Add);
    scene.reset(h);
    TroubledFileSystem troubled;
    troubled.keepsNoLocks = keepsNoLocks;
    troubled.writesFail = true;
    troubled.removalsFail = true;
    const QString fault = u8("quillock: kernwl.ini：无法写入：磁盘空间不足");
    const QString stays = u8("；临时文件“%1”也无法删除，下次修改时会再试");
    // As the program names it: beside the store, in its working directory.
    const auto leftover = [](const QString &name) { return QDir::current().absoluteFilePath(name); };

    Told told;
    {
        FileSystemInPlace inPlace(h, troubled);
        told = scene.press(h);
    }
    const QStringList first = hiddenFiles(h.folder());
    QCOMPARE(first.size(), 1);
    QCOMPARE(told.stderrText, fault + stays.arg(leftover(first[0])) + u8("\n"));
    QVERIFY(scene.storeIsOld(h.storeBytes()));

    {
        FileSystemInPlace inPlace(h, troubled);
        told = scene.press(h);
    }
    const QStringList both = hiddenFiles(h.folder());
    QCOMPARE(both.size(), 2);
    const QString second = both[0] == first[0] ? both[1] : both[0];
    QCOMPARE(told.stderrText, fault + stays.arg(leftover(first[0])) + stays.arg(leftover(second)) + u8("\n"));

    troubled.writesFail = false;
    troubled.removalsFail = false;
    {
        FileSystemInPlace inPlace(h, troubled);
        told = scene.press(h);
    }
    QVERIFY2(scene.toldDone(told) && told.stderrText.isEmpty(), qPrintable(describe(told)));
    QCOMPARE(hiddenFiles(h.folder()), QStringList());
    QVERIFY(scene.storeIsNew(h.storeBytes()));
}

void TestFaultInjection::sweepLeavesAnotherUsersFile_data()
{
    QTest::addColumn<QString>("ours");
    QTest::addColumn<QString>("theirs");
    QTest::newRow("the store's temporary files") << ".kernwl.ini.Ab3xY9"
                                                 << ".kernwl.ini.Zq7Wk2";
    QTest::newRow("tem.ini's temporary files") << ".tem.ini.Ab3xY9"
                                               << ".tem.ini.Zq7Wk2";
}

// The next change removes the leftover temporary files of killed rewrites, but only this
// user's: a file of the same name shape that belongs to another user stays as it is.
void TestFaultInjection::sweepLeavesAnotherUsersFile()
{
    QFETCH(QString, ours);
    QFETCH(QString, theirs);

    AppHarness h;
    const Scene scene(Action::Add);
    scene.reset(h);
    const QDir folder(h.folder());
    for (const QString &name : {ours, theirs}) {
        QFile file(folder.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write("[]"), qint64(2));
    }
    TroubledFileSystem othersFile;
    othersFile.othersFiles = {theirs};
    Told told;
    {
        FileSystemInPlace inPlace(h, othersFile);
        told = scene.press(h);
    }
    QVERIFY2(scene.toldDone(told) && told.stderrText.isEmpty(), qPrintable(describe(told)));
    QCOMPARE(hiddenFiles(h.folder()), QStringList{theirs});
    QFile kept(folder.filePath(theirs));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("[]"));
}

QTEST_MAIN(TestFaultInjection)
#include "tst_fault_injection.moc"
