// The order in which a rewrite makes the new text durable: the temporary file is synced
// after its last write and before it is renamed over the store, and the store's folder is
// synced after the rename. Without the first sync a power loss could leave the renamed
// file empty or half written; without the second, the old name could come back. Neither
// shows in the files afterwards, so the helper's system calls are recorded with strace and
// read back in order.

#include "rewriter_process.h"
#include "robustness_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <initializer_list>
#include <vector>

using namespace quillock::testing;

namespace {

// The calls recorded: those that name a file or a descriptor's file, and what writes,
// syncs and renames. `close` lets a descriptor number that is used again be told apart.
constexpr char kTracedCalls[] = "open,openat,close,write,writev,pwrite64,fsync,fdatasync,rename,renameat,renameat2";

// Large enough to be written in several pieces, so that a sync before the last one shows.
constexpr int kRecords = 30'000;

enum class Change { Append, Replace };
enum class Place { InTheFolder, ThroughALink };

// One completed system call of the log.
struct Call {
    QByteArray name;
    QByteArray arguments;
    qint64 result = -1;
    int line = 0; // in the log, for messages

    // The descriptor a call on one is made on: its first argument.
    int fd() const
    {
        const qsizetype comma = arguments.indexOf(',');
        return (comma < 0 ? arguments : arguments.first(comma)).trimmed().toInt();
    }
    // The quoted paths among the arguments, as strace prints them (ours need no escapes).
    QList<QByteArray> paths() const
    {
        static const QRegularExpression quoted(QStringLiteral("\"((?:[^\"\\\\]|\\\\.)*)\""));
        QList<QByteArray> found;
        for (auto match = quoted.globalMatch(QString::fromUtf8(arguments)); match.hasNext();)
            found << match.next().captured(1).toUtf8();
        return found;
    }
};

// The calls of an `strace -f -o` log in the order they completed. A call that another
// thread interrupted is printed in two halves ("<unfinished ...>", "<... resumed>"), which
// are joined again.
std::vector<Call> read_calls(const QString &log)
{
    static const QRegularExpression complete(QStringLiteral(R"(^(\w+)\((.*)\)\s+=\s+(-?\d+)(?:\s.*)?$)"));
    static const QRegularExpression resumed(QStringLiteral(R"(^<\.\.\. \w+ resumed>\s?(.*)$)"));
    const QByteArray unfinished = " <unfinished ...>";
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    std::vector<Call> calls;
    QHash<QByteArray, QString> pending; // by process or thread id
    int number = 0;
    while (!file.atEnd()) {
        const QByteArray raw = file.readLine().trimmed();
        ++number;
        const qsizetype space = raw.indexOf(' ');
        if (space < 0)
            continue;
        const QByteArray pid = raw.left(space);
        QString text = QString::fromUtf8(raw.mid(space + 1).trimmed());
        if (text.endsWith(QString::fromLatin1(unfinished))) {
            pending[pid] = text.chopped(unfinished.size());
            continue;
        }
        if (const auto match = resumed.match(text); match.hasMatch())
            text = pending.take(pid) + match.captured(1);
        if (const auto match = complete.match(text); match.hasMatch())
            calls.push_back(
                {match.captured(1).toUtf8(), match.captured(2).toUtf8(), match.captured(3).toLongLong(), number});
    }
    return calls;
}

// A path with its folder's links resolved, so that the names the helper used compare with
// the test's own whatever links lead to the temporary folder.
QByteArray resolved(const QByteArray &path)
{
    const QFileInfo info(QFile::decodeName(path));
    return QFile::encodeName(QFileInfo(info.absolutePath()).canonicalFilePath() + QLatin1Char('/') + info.fileName());
}

bool is_call(const Call &call, std::initializer_list<const char *> names)
{
    for (const char *name : names)
        if (call.name == name)
            return true;
    return false;
}

} // namespace

Q_DECLARE_METATYPE(Change)
Q_DECLARE_METATYPE(Place)

class TestSyncOrder : public QObject {
    Q_OBJECT

private slots:
    void newTextIsSyncedBeforeTheRenameAndTheFolderAfter_data();
    void newTextIsSyncedBeforeTheRenameAndTheFolderAfter();
};

void TestSyncOrder::newTextIsSyncedBeforeTheRenameAndTheFolderAfter_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<Place>("place");

    QTest::newRow("record appended") << Change::Append << Place::InTheFolder;
    // The rename and the folder sync happen where the link leads, not beside the link.
    QTest::newRow("record appended through a link") << Change::Append << Place::ThroughALink;
    QTest::newRow("whole text replaced") << Change::Replace << Place::InTheFolder;
}

void TestSyncOrder::newTextIsSyncedBeforeTheRenameAndTheFolderAfter()
{
    QFETCH(Change, change);
    QFETCH(Place, place);

    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty())
        QSKIP("strace is not installed (scripts/install-deps.sh --test installs it)");

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString store = dir.filePath(QStringLiteral("kernwl.ini"));
    QString realFile = store;
    if (place == Place::ThroughALink) {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("data")));
        realFile = dir.filePath(QStringLiteral("data/store.json"));
        QVERIFY(QFile::link(QStringLiteral("data/store.json"), store));
    }
    const QByteArray old = storeText({generatedRecords(kRecords, 0, 3)});
    const QByteArray replacement = storeText({generatedRecords(kRecords, 0, 4)});
    QVERIFY(writeFile(realFile, old));
    const QString replacementFile = dir.filePath(QStringLiteral("replacement"));
    QVERIFY(writeFile(replacementFile, replacement));

    const QString log = dir.filePath(QStringLiteral("calls.log"));
    // LeakSanitizer cannot check a traced process and would fail it at exit: in a sanitizer
    // build the traced helper runs without the leak check (the other tests keep it).
    QString sanitizerOptions = qEnvironmentVariable("ASAN_OPTIONS");
    sanitizerOptions += QLatin1String(sanitizerOptions.isEmpty() ? "detect_leaks=0" : ":detect_leaks=0");
    const QStringList launcher{strace,
                               QStringLiteral("-f"),
                               QStringLiteral("-q"),
                               QStringLiteral("-E"),
                               QStringLiteral("ASAN_OPTIONS=") + sanitizerOptions,
                               QStringLiteral("-e"),
                               QStringLiteral("trace=") + QLatin1String(kTracedCalls),
                               QStringLiteral("-o"),
                               log};
    const QStringList arguments = change == Change::Append
        ? QStringList{QStringLiteral("append"), store, QStringLiteral("1"), QStringLiteral("traced")}
        : QStringList{QStringLiteral("hold"), store, QStringLiteral("0"), replacementFile};
    RewriterProcess helper(arguments, launcher);
    if (!helper.waitForMark(change == Change::Append ? 'r' : 'l')) {
        // A container may forbid tracing altogether; that is no fault of the program.
        if (helper.problem().contains(QLatin1String("ptrace"), Qt::CaseInsensitive))
            QSKIP(qPrintable(QStringLiteral("strace cannot trace here: ") + helper.problem().trimmed()));
        QFAIL(qPrintable(helper.problem()));
    }
    if (change == Change::Append)
        QVERIFY(helper.send("g"));
    QVERIFY2(helper.finishedWell(), qPrintable(helper.problem()));
    const QByteArray now = readFile(realFile);
    if (change == Change::Append)
        QVERIFY2(now.size() > old.size() && now.contains("\"username\": \"traced0\""),
                 qPrintable(describeDifference(now, old)));
    else
        QCOMPARE(now, replacement);

    const std::vector<Call> calls = read_calls(log);
    QVERIFY2(!calls.empty(), "strace recorded nothing");
    const QByteArray target = resolved(QFile::encodeName(realFile));
    const QByteArray folder = resolved(QFile::encodeName(QFileInfo(realFile).absolutePath()));

    // The one rename: a temporary file beside the store's real file, onto it.
    std::size_t rename = calls.size();
    QByteArray temporary;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const Call &call = calls[i];
        if (!is_call(call, {"rename", "renameat", "renameat2"}) || call.result != 0)
            continue;
        const QList<QByteArray> paths = call.paths();
        QVERIFY2(paths.size() == 2, call.arguments.constData());
        if (resolved(paths[1]) != target)
            continue;
        QVERIFY2(rename == calls.size(), "the store was renamed onto more than once");
        rename = i;
        temporary = resolved(paths[0]);
    }
    QVERIFY2(rename < calls.size(), "no rename onto the store was recorded");
    const QByteArray prefix = folder + "/." + QFileInfo(QFile::decodeName(target)).fileName().toUtf8() + '.';
    QVERIFY2(temporary.startsWith(prefix), temporary.constData());

    // What each descriptor was opened on, as the calls go by.
    QHash<qint64, QByteArray> opened;
    std::size_t lastWrite = calls.size();
    std::size_t temporarySynced = calls.size(); // the last sync of the temporary file
    std::size_t folderSynced = calls.size();    // the first sync of the folder after the rename
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const Call &call = calls[i];
        if (is_call(call, {"open", "openat"})) {
            if (call.result >= 0 && !call.paths().isEmpty())
                opened[call.result] = resolved(call.paths().front());
        } else if (is_call(call, {"close"})) {
            opened.remove(call.fd());
        } else if (is_call(call, {"write", "writev", "pwrite64"})) {
            if (opened.value(call.fd()) == temporary)
                lastWrite = i;
        } else if (is_call(call, {"fsync", "fdatasync"}) && call.result == 0) {
            if (opened.value(call.fd()) == temporary)
                temporarySynced = i;
            if (opened.value(call.fd()) == folder && i > rename && folderSynced == calls.size())
                folderSynced = i;
        }
    }
    const auto at = [&calls](std::size_t i) {
        return i < calls.size() ? QByteArray::number(calls[i].line) : QByteArray("nowhere");
    };
    const QByteArray where = "log lines: last write " + at(lastWrite) + ", temporary file synced " + at(temporarySynced)
        + ", renamed " + at(rename) + ", folder synced " + at(folderSynced);
    QVERIFY2(lastWrite < calls.size(), "nothing was written to the temporary file");
    QVERIFY2(temporarySynced < calls.size() && temporarySynced > lastWrite && temporarySynced < rename,
             ("the temporary file is not synced between its last write and the rename; " + where).constData());
    QVERIFY2(folderSynced < calls.size(), ("the folder is not synced after the rename; " + where).constData());
}

QTEST_GUILESS_MAIN(TestSyncOrder)
#include "tst_sync_order.moc"
