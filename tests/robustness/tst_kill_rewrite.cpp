// A rewrite of the store killed at any moment leaves the whole old text or the whole new
// one, never a mixture, a truncated file or nothing. A helper rewrites a store in a loop,
// alternating between two texts; it is killed with SIGKILL a hundred times after random
// delays, and after every kill the store must hold exactly one of the two texts.

#include "robustness_support.h"

#include "store/json_writer.h"
#include "store/store_file.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <thread>

using namespace quillock;
using namespace quillock::robustness;

namespace {

constexpr int kKills = 100;
constexpr int kMaxDelayMicroseconds = 30'000;
constexpr quint32 kDefaultSeed = 20240611;
constexpr int kWaitMilliseconds = 30'000;

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<cannot open the store>");
    return file.readAll();
}

} // namespace

class TestKillRewrite : public QObject {
    Q_OBJECT

private slots:
    void killedRewriteLeavesAWholeText();
};

void TestKillRewrite::killedRewriteLeavesAWholeText()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString store = dir.filePath(QStringLiteral("kernwl.ini"));
    const QString fileA = dir.filePath(QStringLiteral("a.json"));
    const QString fileB = dir.filePath(QStringLiteral("b.json"));
    // Of different lengths, so that a text cut short or patched together cannot pass for either.
    const QByteArray a = storeText({generatedRecords(2000, 0, 1)});
    const QByteArray b = storeText({generatedRecords(3000, 0, 2)});
    QVERIFY(writeFile(fileA, a));
    QVERIFY(writeFile(fileB, b));
    // The helper writes each text back byte for byte, so "A's or B's text" is a byte comparison.
    QCOMPARE(QByteArray::fromStdString(store_json_text(read_store(fileA))), a);
    QCOMPARE(QByteArray::fromStdString(store_json_text(read_store(fileB))), b);

    bool seedSet = false;
    const quint32 seed = qEnvironmentVariableIntValue("QUILLOCK_KILL_SEED", &seedSet);
    QRandomGenerator random(seedSet ? seed : kDefaultSeed);

    int insideRewrite = 0, betweenRewrites = 0, beforeFirstRewrite = 0, temporariesLeft = 0, endedAsA = 0;
    qint64 rewritesCompleted = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        // Each run starts from A, and the helper's first rewrite gives B, so that a kill
        // during it must leave one whole text or the other.
        QVERIFY(writeFile(store, a));
        QProcess helper;
        helper.setProgram(QStringLiteral(STORE_REWRITER_PATH));
        helper.setArguments({store, fileA, fileB});
        helper.start();
        QVERIFY2(helper.waitForStarted(kWaitMilliseconds), qPrintable(helper.errorString()));
        // The delay counts from the moment both texts are loaded, so that it lands among
        // the rewrites rather than in the helper's start-up.
        QByteArray marks;
        while (!marks.contains('r')) {
            QVERIFY2(helper.waitForReadyRead(kWaitMilliseconds), qPrintable(QString::fromLocal8Bit(helper.readAllStandardError())));
            marks += helper.readAllStandardOutput();
        }
        std::this_thread::sleep_for(std::chrono::microseconds(random.bounded(kMaxDelayMicroseconds + 1)));
        helper.kill(); // SIGKILL
        QVERIFY(helper.waitForFinished(kWaitMilliseconds));
        QVERIFY2(helper.exitStatus() == QProcess::CrashExit,
                 qPrintable(QStringLiteral("the helper ended by itself: ") + QString::fromLocal8Bit(helper.readAllStandardError())));
        marks += helper.readAllStandardOutput();

        const QByteArray now = readFile(store);
        QVERIFY2(now == a || now == b,
                 qPrintable(QStringLiteral("after kill %1 the store is neither text; against A: %2")
                                .arg(kill)
                                .arg(describeDifference(now, a))));
        endedAsA += now == a;

        rewritesCompleted += marks.count('e');
        if (marks.endsWith('b'))
            ++insideRewrite;
        else if (marks.endsWith('e'))
            ++betweenRewrites;
        else
            ++beforeFirstRewrite;
        // A kill between creating the temporary file and renaming it leaves it behind;
        // nobody else removes it, so it is counted and cleared here.
        for (const QString &name : leftoverTemporaries(dir.path())) {
            ++temporariesLeft;
            QVERIFY(QFile::remove(dir.filePath(name)));
        }
    }
    qInfo("seed %u: %d kills, %d inside a rewrite (%d of them leaving a temporary file), %d between rewrites, %d before the first; "
          "%lld rewrites completed; the store held A %d times and B %d times",
          seedSet ? seed : kDefaultSeed, kKills, insideRewrite, temporariesLeft, betweenRewrites, beforeFirstRewrite,
          static_cast<long long>(rewritesCompleted), endedAsA, kKills - endedAsA);
    // The run must have exercised what it is about: kills inside rewrites.
    QVERIFY(insideRewrite > 0);
}

QTEST_GUILESS_MAIN(TestKillRewrite)
#include "tst_kill_rewrite.moc"
