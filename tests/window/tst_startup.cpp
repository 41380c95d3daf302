// Start-up of the built program: without a readable window.gif it stops before
// the event loop, at once, with a message on the standard error stream naming the file;
// with the picture it opens the window and waits for the user.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kProgram = QStringLiteral(QUILLOCK_BINARY);
const QString kPicture = QStringLiteral(QUILLOCK_ASSETS_DIR "/window.gif");

// QProcess can't be copied, so the caller owns this and start() fills it in. Its destructor kills
// a program that is still running, so a check that fails early leaves none behind.
struct Started {
    QProcess process;
    QElapsedTimer clock;
};

void start(Started &run, const QString &folder)
{
    // The rest of the environment is inherited; only the platform plugin is replaced, so the
    // program needs no display.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    run.process.setProcessEnvironment(environment);
    run.process.setWorkingDirectory(folder);
    run.process.setProgram(kProgram);
    // Started before the launch, so the elapsed time includes creating the process.
    run.clock.start();
    run.process.start();
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT

private slots:
    void withoutAPictureItStopsAtOnce_data();
    void withoutAPictureItStopsAtOnce();
    void withThePictureTheEventLoopRuns();
};

void TestStartup::withoutAPictureItStopsAtOnce_data()
{
    // Null and empty differ here: QByteArray() creates no file, while QByteArray("") creates one
    // of zero bytes.
    QTest::addColumn<QByteArray>("content"); // of window.gif; null: no such file
    QTest::addColumn<bool>("withStore");
    QTest::newRow("no window.gif") << QByteArray() << true;
    QTest::newRow("no window.gif, no store either") << QByteArray() << false;
    QTest::newRow("window.gif is text") << QByteArray("this is not a picture\n") << true;
    // The length is given because the data holds zero bytes: without it the array would end after
    // 7 bytes, not 10.
    QTest::newRow("window.gif is a truncated GIF") << QByteArray("GIF89a\x10\x00\x10\x00", 10) << true;
    QTest::newRow("window.gif is empty") << QByteArray("") << true;
}

void TestStartup::withoutAPictureItStopsAtOnce()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, withStore);
    QVERIFY2(QFile::exists(kProgram), qPrintable(kProgram));
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    if (!content.isNull()) {
        QFile picture(folder.filePath(QStringLiteral("window.gif")));
        QVERIFY(picture.open(QIODevice::WriteOnly));
        picture.write(content);
    }
    // Each file object closes at the end of its block, so its bytes are on disk before the program
    // starts.
    if (withStore) {
        QFile store(folder.filePath(QStringLiteral("kernwl.ini")));
        QVERIFY(store.open(QIODevice::WriteOnly));
        store.write("[]");
    }

    // Declared after the folder and so destroyed before it: the process is gone when the directory
    // is removed.
    Started run;
    start(run, folder.path());
    QVERIFY(run.process.waitForStarted(5000));
    // The wait is longer than the 5 seconds allowed below, so an exit after 7 seconds is reported
    // as slow, not as a running event loop.
    const bool finished = run.process.waitForFinished(10000);
    if (!finished) {
        run.process.kill();
        run.process.waitForFinished(5000);
        QFAIL("the program kept running: the event loop ran without the picture");
    }
    QVERIFY2(run.clock.elapsed() < 5000, "the program took too long to give up");
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    QCOMPARE(run.process.exitStatus(), QProcess::NormalExit);
    QVERIFY(run.process.exitCode() != 0);
    const QString errors = QString::fromUtf8(run.process.readAllStandardError());
    QVERIFY2(errors.contains(QLatin1String("window.gif")), qPrintable(errors));
    QVERIFY(run.process.readAllStandardOutput().isEmpty());
    // It leaves the folder as it found it.
    const QStringList expected = withStore ? QStringList{QStringLiteral("kernwl.ini")} : QStringList();
    // Some rows put window.gif there themselves, so it is dropped before the names are compared.
    QStringList left = QDir(folder.path()).entryList(QDir::Files | QDir::NoDotAndDotDot);
    left.removeAll(QStringLiteral("window.gif"));
    QCOMPARE(left, expected);
}

void TestStartup::withThePictureTheEventLoopRuns()
{
    QTemporaryDir folder;
    QVERIFY(QFile::copy(kPicture, folder.filePath(QStringLiteral("window.gif"))));
    // Start-up does not read the store: the window opens without one.
    Started run;
    start(run, folder.path());
    QVERIFY(run.process.waitForStarted(5000));
    // Here the timeout is the pass: the program must still be running after 1.5 seconds.
    QVERIFY2(!run.process.waitForFinished(1500), qPrintable(QString::fromUtf8(run.process.readAllStandardError())));
    // waitForFinished also returns false for a process that has already ended, so the state is
    // checked too.
    QCOMPARE(run.process.state(), QProcess::Running);
    run.process.kill();
    QVERIFY(run.process.waitForFinished(5000));
    QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("kernwl.ini"))));
}

// The test shows no window itself, so a core application without a GUI is enough.
QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
