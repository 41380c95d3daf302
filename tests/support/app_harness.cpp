/*
 * Runs the window and its controller in a temporary working directory, drives them through clicks,
 * input boxes and row selection, and reads back what they left in files, console and message
 * boxes. The console readers share one offset into the pane's text, the mark. Text before it is
 * left out, so a test moves the mark before the action it wants to observe.
 */
#include "app_harness.h"

#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QTest>

#include <algorithm>

namespace quillock::testing {

namespace {

// A file that cannot be opened reads as empty, just like an empty one; storeExists() tells the two
// apart for the store.
QByteArray read_all(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace

AppHarness::AppHarness()
    : previousFolder_(QDir::currentPath())
{
    QDir::setCurrent(dir_.path()); // the program works in its working directory
    window_ = std::make_unique<MainWindow>();
    app_ = new APP(window_.get(), boxes_, files_); // owned by the window
    // Set once app_ exists, since each recorded box calls it to read the pane's length at that
    // moment.
    boxes_.consoleLength = [this] { return app_->text->toPlainText().size(); };
    window_->show();
    app_->greet(); // as start-up does
    markConsole();
}

AppHarness::~AppHarness()
{
    // The window takes app_ with it, so it goes while boxes_ and files_ still live. The temporary
    // folder is removed after this body, once the process has left it.
    window_.reset();
    QDir::setCurrent(previousFolder_);
}

void AppHarness::writeStore(const QByteArray &bytes)
{
    QFile file(dir_.filePath(kStoreFile));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write the test store");
}

QByteArray AppHarness::storeBytes() const { return read_all(dir_.filePath(kStoreFile)); }

bool AppHarness::storeExists() const { return QFile::exists(dir_.filePath(kStoreFile)); }

QByteArray AppHarness::scratchBytes() const { return read_all(dir_.filePath(kScratchFile)); }

QString AppHarness::console() const { return app_->text->toPlainText(); }

QString AppHarness::consoleSinceMark() const { return console().mid(mark_); }

void AppHarness::markConsole() { mark_ = console().size(); }

QString AppHarness::consoleColour() const { return app_->text->logColour(); }

QString AppHarness::transcript() const
{
    const QString since = consoleSinceMark();
    QString out;
    qsizetype done = 0;
    for (const ShownBox &box : boxes_.shown) {
        // With the mark at 100, a box recorded at 130 gives 30: the first 30 characters since the
        // mark precede it. A second box at 130 follows directly, with no text between.
        const qsizetype at = std::clamp(box.consoleLength - mark_, qsizetype(0), since.size());
        out += since.mid(done, at - done);
        done = at;
        const char *kind = box.kind == ShownBox::Info ? "info" : box.kind == ShownBox::Warning ? "warning" : "question";
        out += QStringLiteral("[%1 %2|%3]").arg(QLatin1String(kind), box.title, box.message);
    }
    return out + since.mid(done);
}

QPushButton *AppHarness::button(const char *caption) const
{
    const QString wanted = u8(caption);
    for (QPushButton *candidate : window_->findChildren<QPushButton *>())
        if (candidate->text() == wanted)
            return candidate;
    qFatal("no button with that caption");
}

QString AppHarness::press(const char *caption)
{
    CapturedStderr captured;
    QTest::mouseClick(button(caption), Qt::LeftButton);
    return captured.text();
}

void AppHarness::selectRows(std::initializer_list<int> rows)
{
    app_->insertdata();
    QItemSelectionModel *selection = app_->tree->selectionModel();
    // The loop below only adds rows, so an earlier selection has to go first.
    selection->clearSelection();
    for (int row : rows)
        selection->select(app_->records().index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    markConsole();
}

void AppHarness::fillInsertBoxes(const QString &name, const QString &secret, const QString &remark)
{
    app_->username->setText(name);
    app_->password->setText(secret);
    app_->inf->setText(remark);
}

void AppHarness::setSearchText(const QString &text) { app_->e->setText(text); }

} // namespace quillock::testing
