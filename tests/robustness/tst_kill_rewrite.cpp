// A rewrite of the store killed at any moment leaves the whole old text or the whole new
// one, never a mixture, a truncated file or nothing; and no copy of the records beside it
// once the next rewrite has run. A helper rewrites a store in a loop, alternating between
// two texts; it is killed after random delays, and after every kill the store must hold
// exactly one of the two texts. A SIGKILL may leave the rewrite's temporary file, which the
// next change of the store removes; SIGTERM, SIGINT and SIGHUP leave none at all.

#include "rewriter_process.h"
#include "robustness_support.h"

#include "store/json/json_writer.h"
#include "store/records/masking.h"
#include "store/records/record.h"
#include "store/store_file.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <csignal>
#include <thread>

using namespace quillock;
using namespace quillock::testing;

namespace {

constexpr int kKills = 100;
constexpr int kSignalsEach = 40;
constexpr int kMaxDelayMicroseconds = 30'000;
constexpr quint32 kDefaultSeed = 20240611;

// Where the helper stood when it was ended.
struct Tally {
    int insideRewrite = 0, betweenRewrites = 0, beforeFirstRewrite = 0;
    qint64 rewritesCompleted = 0;

    void count(const QByteArray &marks)
    {
        rewritesCompleted += marks.count('e');
        if (marks.endsWith('b'))
            ++insideRewrite;
        else if (marks.endsWith('e'))
            ++betweenRewrites;
        else
            ++beforeFirstRewrite;
    }
};

// Two store texts of different lengths, so that a text cut short or patched together
// cannot pass for either, in a temporary folder with the store.
class Fixture {
public:
    Fixture()
        : a(storeText({generatedRecords(2000, 0, 1)}))
        , b(storeText({generatedRecords(3000, 0, 2)}))
    {
        bool seedSet = false;
        const quint32 fromEnvironment = qEnvironmentVariableIntValue("QUILLOCK_KILL_SEED", &seedSet);
        seed = seedSet ? fromEnvironment : kDefaultSeed;
        random.seed(seed);
    }

    bool prepare() { return dir.isValid() && writeFile(fileA, a) && writeFile(fileB, b); }

    // Starts the helper on a store holding A (its first rewrite gives B, so that an end
    // during it must leave one whole text or the other), lets it run for a random moment
    // once both texts are loaded, so that the end lands among the rewrites rather than in
    // its start-up, and ends it with `signal`. Empty when all went as planned, else what
    // went wrong.
    QString runAndEnd(int signal, Tally &tally)
    {
        if (!writeFile(store, a))
            return QStringLiteral("cannot write the store");
        RewriterProcess helper({store, fileA, fileB});
        if (!helper.waitForMark('r'))
            return helper.problem();
        std::this_thread::sleep_for(std::chrono::microseconds(random.bounded(kMaxDelayMicroseconds + 1)));
        ::kill(static_cast<pid_t>(helper.process().processId()), signal);
        const bool ended = helper.finishedWell();
        QProcess &process = helper.process();
        if (ended || process.exitStatus() != QProcess::CrashExit || process.exitCode() != signal)
            return QStringLiteral("the helper did not end by the signal: status %1, code %2: %3")
                .arg(int(process.exitStatus()))
                .arg(process.exitCode())
                .arg(helper.problem());
        tally.count(helper.marks());
        const QByteArray now = readFile(store);
        if (now != a && now != b)
            return QStringLiteral("the store is neither text; against A: ") + describeDifference(now, a);
        return {};
    }

    QTemporaryDir dir;
    const QString store = dir.filePath(QStringLiteral("kernwl.ini"));
    const QString fileA = dir.filePath(QStringLiteral("a.json"));
    const QString fileB = dir.filePath(QStringLiteral("b.json"));
    const QByteArray a;
    const QByteArray b;
    quint32 seed = kDefaultSeed;
    QRandomGenerator random;
};

} // namespace

class TestKillRewrite : public QObject {
    Q_OBJECT

private slots:
    void killedRewriteLeavesAWholeTextAndNoCopyAfterTheNext();
    void terminatingSignalLeavesNoTemporaryFile_data();
    void terminatingSignalLeavesNoTemporaryFile();
};

void TestKillRewrite::killedRewriteLeavesAWholeTextAndNoCopyAfterTheNext()
{
    Fixture f;
    QVERIFY(f.prepare());
    // The helper writes each text back byte for byte, so "A's or B's text" is a byte comparison.
    QCOMPARE(QByteArray::fromStdString(store_json_text(read_store(system_file_system(), f.fileA))), f.a);
    QCOMPARE(QByteArray::fromStdString(store_json_text(read_store(system_file_system(), f.fileB))), f.b);
    const MaskedPassword masked = encrypt("appended after the kill");
    const Record appended = make_record(masked.pad, "appended", masked.masked, "");

    Tally tally;
    int temporariesLeft = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        const QString problem = f.runAndEnd(SIGKILL, tally);
        QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("kill %1: %2").arg(kill).arg(problem)));
        // A kill between creating the temporary file and renaming it leaves it behind; the
        // next change of the store, under its lock, removes it.
        temporariesLeft += int(leftoverTemporaries(f.dir.path()).size());
        const QByteArray killedAt = readFile(f.store);
        append_record(system_file_system(), appended, f.store);
        QCOMPARE(leftoverTemporaries(f.dir.path()), QStringList());
        QCOMPARE(readFile(f.store),
                 killedAt.chopped(1) + ", " + QByteArray::fromStdString(store_json_text(appended)) + ']');
    }
    qInfo("seed %u: %d kills, %d inside a rewrite (%d temporary files left), %d between rewrites, %d before the first; "
          "%lld rewrites completed",
          f.seed, kKills, tally.insideRewrite, temporariesLeft, tally.betweenRewrites, tally.beforeFirstRewrite,
          static_cast<long long>(tally.rewritesCompleted));
    // The run must have exercised what it is about: kills inside rewrites, with a
    // temporary file left to remove.
    QVERIFY(tally.insideRewrite > 0);
    QVERIFY(temporariesLeft > 0);
}

void TestKillRewrite::terminatingSignalLeavesNoTemporaryFile_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TestKillRewrite::terminatingSignalLeavesNoTemporaryFile()
{
    QFETCH(int, signal);
    Fixture f;
    QVERIFY(f.prepare());
    Tally tally;
    for (int run = 0; run < kSignalsEach; ++run) {
        const QString problem = f.runAndEnd(signal, tally);
        QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("run %1: %2").arg(run).arg(problem)));
        QCOMPARE(leftoverTemporaries(f.dir.path()), QStringList());
    }
    qInfo("seed %u, signal %d: %d inside a rewrite, %d between rewrites, %d before the first", f.seed, signal,
          tally.insideRewrite, tally.betweenRewrites, tally.beforeFirstRewrite);
    QVERIFY(tally.insideRewrite > 0);
}

QTEST_GUILESS_MAIN(TestKillRewrite)
#include "tst_kill_rewrite.moc"
