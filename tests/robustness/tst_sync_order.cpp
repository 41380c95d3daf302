// The order in which a rewrite makes the new text durable: the temporary file is synced
// after its last write and before it is renamed over the file, and the file's folder is
// synced after the rename. Without the first sync a power loss could leave the renamed
// file empty or half written; without the second, the old name could come back. Neither
// shows in the files afterwards, so every file call is recorded, with its file, by a file
// system that passes it on to the operating system's, and read back in order; the files are
// then checked on disk.
//
// tem.ini is scratch, read back at once and never after a power loss: its temporary file is
// written whole and closed before the rename, without a sync of its own, and its new name is
// made durable by the store's rewrite that follows in the same folder.

#include "app_harness.h"
#include "failing_file_system.h"
#include "robustness_support.h"

#include "store/json/json_reader.h"
#include "store/store_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <vector>

using namespace quillock;
using namespace quillock::testing;

namespace {

// Large enough to be written in several pieces, so that a sync before the last one shows.
constexpr int kRecords = 30'000;

enum class Change { Append, AppendThroughLink, Replace, ChangeButton };

// What the rewrite of one file must do, besides syncing its folder after the rename.
enum class Durability {
    SyncedBeforeRename, // the store: its new text synced before it takes the name
    ClosedBeforeRename, // tem.ini: written whole and closed before it takes the name
};

// A path with its folder's links resolved, so that the names the program used compare with
// the test's own whatever links lead to the temporary folder.
QString resolved(const std::string &path)
{
    const QFileInfo info(QFile::decodeName(path.c_str()));
    return QFileInfo(info.absolutePath()).canonicalFilePath() + QLatin1Char('/') + info.fileName();
}

Record record_of(const QByteArray &text)
{
    JsonValue value = parse_json(text.toStdString(), "record");
    return std::move(*value.asObject());
}

QString resolvedFolder(const std::string &path)
{
    return QFileInfo(QFile::decodeName(path.c_str())).canonicalFilePath();
}

// The calls that matter, one per line, for messages.
QString listed(const std::vector<FileCall> &calls)
{
    QStringList lines;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const FileCall &call = calls[i];
        if (call.name == "read" || call.name == "stat" || call.name == "lstat" || call.name == "fstat")
            continue;
        lines << QStringLiteral("%1 %2 %3%4")
                     .arg(i)
                     .arg(QString::fromStdString(call.name), QString::fromStdString(call.file),
                          call.to.empty() ? QString() : QStringLiteral("-> ") + QString::fromStdString(call.to));
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

Q_DECLARE_METATYPE(Change)
Q_DECLARE_METATYPE(Durability)

class TestSyncOrder : public QObject {
    Q_OBJECT

private slots:
    void newTextIsMadeDurableInOrder_data();
    void newTextIsMadeDurableInOrder();
};

void TestSyncOrder::newTextIsMadeDurableInOrder_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<QString>("file");  // whose rewrite is checked, in the working folder
    QTest::addColumn<QString>("lands"); // where its new text lands, in the working folder
    QTest::addColumn<Durability>("durability");

    QTest::newRow("record appended") << Change::Append << "kernwl.ini"
                                     << "kernwl.ini" << Durability::SyncedBeforeRename;
    // The rename and the folder sync happen where the link leads, not beside the link.
    QTest::newRow("record appended through a link") << Change::AppendThroughLink << "kernwl.ini"
                                                    << "data/store.json" << Durability::SyncedBeforeRename;
    QTest::newRow("whole text replaced") << Change::Replace << "kernwl.ini"
                                         << "kernwl.ini" << Durability::SyncedBeforeRename;
    QTest::newRow("修改, the store") << Change::ChangeButton << "kernwl.ini"
                                     << "kernwl.ini" << Durability::SyncedBeforeRename;
    QTest::newRow("修改, tem.ini") << Change::ChangeButton << "tem.ini"
                                   << "tem.ini" << Durability::ClosedBeforeRename;
}

void TestSyncOrder::newTextIsMadeDurableInOrder()
{
    QFETCH(Change, change);
    QFETCH(QString, file);
    QFETCH(QString, lands);
    QFETCH(Durability, durability);

    AppHarness h; // the working folder, and the window for the change by its button
    const QDir dir(h.folder());
    if (change == Change::AppendThroughLink) {
        QVERIFY(dir.mkdir(QStringLiteral("data")));
        QVERIFY(QFile::link(QStringLiteral("data/store.json"), dir.filePath(QStringLiteral("kernwl.ini"))));
    }
    const QString realFile = dir.filePath(lands);
    const QByteArray target = recordText("123", jsonString("target"), "456", jsonString("the one changed"));
    const QByteArray old = storeText({generatedRecords(kRecords, 0, 3), target});
    const QByteArray replacement = storeText({generatedRecords(kRecords, 0, 4)});
    QVERIFY(writeFile(dir.filePath(change == Change::AppendThroughLink ? lands : QStringLiteral("kernwl.ini")), old));

    FailingFileSystem recording; // with no fault: it only records
    const QString store = dir.filePath(QStringLiteral("kernwl.ini"));
    switch (change) {
    case Change::Append:
    case Change::AppendThroughLink:
        append_record(recording, record_of(recordText("1", jsonString("appended0"), "2", jsonString("r"))), store);
        break;
    case Change::Replace: {
        const QString elsewhere = dir.filePath(QStringLiteral("replacement"));
        QVERIFY(writeFile(elsewhere, replacement));
        write_store(recording, read_store(system_file_system(), elsewhere), store);
        break;
    }
    case Change::ChangeButton: {
        h.setSearchText(QStringLiteral("target"));
        h.fillInsertBoxes(QString(), QString(), QStringLiteral("changed"));
        h.markConsole();
        FileSystemInPlace inPlace(h, recording);
        QCOMPARE(h.press("修改"), QString());
        QVERIFY2(h.consoleSinceMark().contains(u8("数据存储完成，总用时")), qPrintable(h.consoleSinceMark()));
        break;
    }
    }

    // On disk, whatever the calls say.
    const QByteArray now = readFile(dir.filePath(lands));
    if (change == Change::Append || change == Change::AppendThroughLink)
        QVERIFY2(now.startsWith(old.chopped(1)) && now.contains("\"username\": \"appended0\""),
                 qPrintable(describeDifference(now, old)));
    else if (change == Change::Replace)
        QCOMPARE(now, replacement);
    else if (file == QLatin1String("kernwl.ini"))
        QVERIFY(now.contains("\"inf\": \"changed\"") && !now.contains("the one changed"));
    else
        QCOMPARE(now, target);
    if (change == Change::AppendThroughLink)
        QVERIFY(QFileInfo(store).isSymLink());

    const std::vector<FileCall> calls = recording.calls();
    QVERIFY(!calls.empty());
    const QString wanted = resolved(QFile::encodeName(realFile).toStdString());
    const QString folder = QFileInfo(wanted).absolutePath();
    const QString where = QStringLiteral("\ncalls:\n") + listed(calls);

    // The one rename onto the file: of a temporary file beside it.
    std::size_t rename = calls.size();
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].name != "rename" || resolved(calls[i].to) != wanted)
            continue;
        QVERIFY2(rename == calls.size(), qPrintable("renamed onto more than once" + where));
        rename = i;
    }
    QVERIFY2(rename < calls.size(), qPrintable("no rename onto the file" + where));
    const QString temporary = resolved(calls[rename].file);
    QVERIFY2(temporary.startsWith(folder + QStringLiteral("/.") + QFileInfo(wanted).fileName() + QLatin1Char('.')),
             qPrintable(temporary));

    std::size_t lastWrite = calls.size();
    std::size_t temporarySynced = calls.size(); // the last sync of the temporary file
    std::size_t temporaryClosed = calls.size();
    std::size_t folderSynced = calls.size(); // the first sync of the folder after the rename
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const FileCall &call = calls[i];
        const bool onTemporary = !call.file.empty() && resolved(call.file) == temporary;
        if (call.name == "write" && onTemporary)
            lastWrite = i;
        else if (call.name == "sync" && onTemporary)
            temporarySynced = i;
        else if (call.name == "close" && onTemporary)
            temporaryClosed = i;
        else if (call.name == "sync" && i > rename && folderSynced == calls.size()
                 && resolvedFolder(call.file) == folder)
            folderSynced = i;
    }
    QVERIFY2(lastWrite < rename, qPrintable("nothing was written to the temporary file before the rename" + where));
    if (durability == Durability::SyncedBeforeRename)
        QVERIFY2(temporarySynced > lastWrite && temporarySynced < rename,
                 qPrintable("the temporary file is not synced between its last write and the rename" + where));
    QVERIFY2(temporaryClosed > lastWrite && temporaryClosed < rename,
             qPrintable("the temporary file is not closed between its last write and the rename" + where));
    QVERIFY2(folderSynced < calls.size(), qPrintable("the folder is not synced after the rename" + where));
}

QTEST_MAIN(TestSyncOrder)
#include "tst_sync_order.moc"
