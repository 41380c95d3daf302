// Two copies of the program changing one store at the same moment, adding records or
// changing them as the change action does: every change survives, also when the second
// copy reaches the store through a link from another folder. A copy that finds the store
// locked for longer than it waits changes nothing and says so.

#include "rewriter_process.h"
#include "robustness_support.h"

#include "store/error.h"
#include "store/json/json_writer.h"
#include "store/records/masking.h"
#include "store/records/record.h"
#include "store/store_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <optional>

using namespace quillock;
using namespace quillock::testing;

namespace {

constexpr int kOldRecords = 100;
constexpr int kAppendsEach = 200;
// Far shorter than the program's own wait, so that the busy case takes no time.
constexpr std::chrono::milliseconds kShortWait{200};

Record someRecord(const std::string &username)
{
    const MaskedPassword masked = encrypt("a password");
    return make_record(masked.pad, username, masked.masked, "remark");
}

// The error a store operation threw, or nothing.
template <class Action>
std::optional<Error> errorOf(Action &&action)
{
    try {
        action();
    } catch (const Error &e) {
        return e;
    }
    return std::nullopt;
}

// Adding a record, or the lookup of the change and delete actions, which takes the store's
// lock before it reads the store.
enum class Change { Append, LookUpToChange };

} // namespace

Q_DECLARE_METATYPE(Change)

class TestConcurrentWriters : public QObject {
    Q_OBJECT

private slots:
    void twoWritersLoseNothing_data();
    void twoWritersLoseNothing();
    void storeLockedTooLongChangesNothing_data();
    void storeLockedTooLongChangesNothing();
    void waiterChangesTheFileThatReplacedTheLockedOne();
};

void TestConcurrentWriters::twoWritersLoseNothing_data()
{
    QTest::addColumn<bool>("throughLink");
    QTest::addColumn<bool>("secondChanges"); // the second copy changes records instead of adding them
    QTest::newRow("both in one folder") << false << false;
    QTest::newRow("second through a link from another folder") << true << false;
    QTest::newRow("one adds while the other changes") << false << true;
    QTest::newRow("one adds while the other changes, through a link") << true << true;
}

void TestConcurrentWriters::twoWritersLoseNothing()
{
    QFETCH(bool, throughLink);
    QFETCH(bool, secondChanges);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir("first") && QDir(dir.path()).mkdir("second"));
    const QString store = dir.filePath("first/kernwl.ini");
    QVERIFY(writeFile(store, storeText({generatedRecords(kOldRecords, 0, 7)})));
    QString secondStore = store;
    if (throughLink) {
        secondStore = dir.filePath("second/kernwl.ini");
        QVERIFY(QFile::link("../first/kernwl.ini", secondStore));
    }
    QStringList oldNames;
    for (int i = 0; i < kOldRecords; ++i)
        oldNames << QStringLiteral("user%1").arg(i, 7, 10, QLatin1Char('0'));
    // The second copy changes the first half of the old records, one after the other.
    const QStringList changedNames = secondChanges ? oldNames.mid(0, kOldRecords / 2) : QStringList();

    RewriterProcess first({"append", store, QString::number(kAppendsEach), "first"});
    RewriterProcess second(secondChanges ? QStringList{"change", secondStore, "changed"} + changedNames
                                         : QStringList{"append", secondStore, QString::number(kAppendsEach), "second"});
    QVERIFY2(first.waitForMark('r'), qPrintable(first.problem()));
    QVERIFY2(second.waitForMark('r'), qPrintable(second.problem()));
    QVERIFY(first.send("g"));
    QVERIFY(second.send("g"));
    QVERIFY2(first.finishedWell(), qPrintable(first.problem()));
    QVERIFY2(second.finishedWell(), qPrintable(second.problem()));

    QStringList names;
    for (const JsonValue &element : read_store(system_file_system(), store)) {
        const JsonObject &record = *element.asObject();
        const std::string *name = text_member(record, member::username);
        QVERIFY(name);
        names << QString::fromStdString(*name);
        const bool changed = changedNames.contains(names.back());
        QCOMPARE(member_text(record, member::inf) == "changed", changed);
    }
    // The old records that were not changed come first, untouched.
    const QStringList unchanged = oldNames.mid(int(changedNames.size()));
    QCOMPARE(names.mid(0, int(unchanged.size())), unchanged);
    QStringList moved = names.mid(int(unchanged.size()));
    moved.sort();
    QStringList written;
    QList<QStringList> ownOrders; // what each copy wrote, in the order it wrote it
    const QStringList writers = secondChanges ? QStringList{"first"} : QStringList{"first", "second"};
    for (const QString &writer : writers) {
        QStringList own;
        for (int i = 0; i < kAppendsEach; ++i)
            own << writer + QString::number(i);
        ownOrders << own;
    }
    if (secondChanges)
        ownOrders << changedNames;
    for (const QStringList &own : ownOrders)
        written += own;
    written.sort();
    QCOMPARE(moved.size(), written.size());
    QCOMPARE(moved, written);
    // Each copy's own records stay in the order it wrote them.
    for (const QStringList &own : ownOrders) {
        QStringList inStore;
        for (const QString &name : names.mid(int(unchanged.size())))
            if (own.contains(name))
                inStore << name;
        QCOMPARE(inStore, own);
    }
    QVERIFY(leftoverTemporaries(dir.filePath("first")).isEmpty());
    if (throughLink)
        QVERIFY(QFileInfo(secondStore).isSymLink());
}

void TestConcurrentWriters::storeLockedTooLongChangesNothing_data()
{
    QTest::addColumn<Change>("change");
    QTest::newRow("add") << Change::Append;
    QTest::newRow("look up to change or delete") << Change::LookUpToChange;
}

void TestConcurrentWriters::storeLockedTooLongChangesNothing()
{
    QFETCH(Change, change);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString store = dir.filePath("kernwl.ini");
    const Record present = someRecord("present");
    // Not in the store's own form, so that any rewrite would show.
    const QByteArray before = "[ " + QByteArray::fromStdString(store_json_text(present)) + " ]\n";
    QVERIFY(writeFile(store, before));
    const auto runChange = [&](std::chrono::milliseconds wait) {
        switch (change) {
        case Change::Append:
            append_record(system_file_system(), someRecord("new"), store, wait);
            break;
        case Change::LookUpToChange: {
            StoreChange lookup(
                system_file_system(), store, member::username, "present", [](const Record &) { return true; }, wait);
            QVERIFY(lookup.takeRecord());
            lookup.commit(nullptr);
            break;
        }
        }
    };
    {
        RewriterProcess holder({"hold", store, "-1"});
        QVERIFY2(holder.waitForMark('l'), qPrintable(holder.problem()));
        const std::optional<Error> error = errorOf([&] { runChange(kShortWait); });
        QVERIFY2(error, "the change went ahead while another writer held the store");
        QCOMPARE(error->kind(), Error::Kind::StoreBusy);
        QCOMPARE(QString::fromStdString(error->file()), store);
        QCOMPARE(readFile(store), before);
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"kernwl.ini"});
    } // the holder is killed, and its lock goes with it

    runChange(kShortWait);
    QVERIFY(readFile(store) != before);
}

// The other writer replaces the store while this one waits for it: the lock this one gets
// at last is on a file that is no longer the store, and the change must go to the new one.
void TestConcurrentWriters::waiterChangesTheFileThatReplacedTheLockedOne()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString store = dir.filePath("kernwl.ini");
    const QString replacement = dir.filePath("replacement.json");
    const Record old = someRecord("old"), theirs = someRecord("theirs"), ours = someRecord("ours");
    QVERIFY(writeFile(store, QByteArray::fromStdString(store_json_text(JsonArray{JsonValue(old)}))));
    QVERIFY(writeFile(replacement,
                      QByteArray::fromStdString(store_json_text(JsonArray{JsonValue(old), JsonValue(theirs)}))));

    RewriterProcess holder({"hold", store, "300", replacement});
    QVERIFY2(holder.waitForMark('l'), qPrintable(holder.problem()));
    append_record(system_file_system(), ours, store); // waits for the holder, which replaces the store meanwhile
    QVERIFY2(holder.finishedWell(), qPrintable(holder.problem()));

    QCOMPARE(readFile(store),
             QByteArray::fromStdString(store_json_text(JsonArray{JsonValue(old), JsonValue(theirs), JsonValue(ours)})));
}

QTEST_GUILESS_MAIN(TestConcurrentWriters)
#include "tst_concurrent_writers.moc"
