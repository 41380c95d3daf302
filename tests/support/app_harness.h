#pragma once

// A controller on a real (offscreen) window, working in a folder of its own, with the
// message boxes answered and recorded, the standard error stream captured, and its file
// calls going to the operating system or to a file system the test puts in place.

#include "forwarding_file_system.h"
#include "test_text.h"

#include "window/app.h"
#include "window/clipboard.h"
#include "window/console_pane.h"
#include "window/main_window.h"
#include "window/message_boxes.h"
#include "window/records_model.h"
#include "window/records_view.h"

#include <QByteArray>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <vector>

namespace quillock::testing {

// The files the program keeps in its working directory.
inline const QString kStoreFile = QStringLiteral("kernwl.ini");
inline const QString kScratchFile = QStringLiteral("tem.ini");

struct ShownBox {
    enum Kind { Info, Warning, Question };
    Kind kind;
    QString title;
    QString message;
    // How much console text had been written when the box was shown, to order boxes
    // against console lines.
    qsizetype consoleLength;
};

class RecordingMessageBoxes : public MessageBoxes {
public:
    std::vector<ShownBox> shown;
    bool answer = true; // the reply to question boxes
    std::function<qsizetype()> consoleLength = [] { return qsizetype(0); };
    // Runs while a box is up, as whatever else the user or another program does meanwhile.
    std::function<void(const ShownBox &)> whileShown;

    void info(const QString &title, const QString &message) override { record(ShownBox::Info, title, message); }
    void warning(const QString &title, const QString &message) override { record(ShownBox::Warning, title, message); }
    bool question(const QString &title, const QString &message) override
    {
        record(ShownBox::Question, title, message);
        return answer;
    }

private:
    void record(ShownBox::Kind kind, const QString &title, const QString &message)
    {
        shown.push_back({kind, title, message, consoleLength()});
        if (whileShown)
            whileShown(shown.back());
    }
};

// Redirects std::cerr into a string while it lives.
class CapturedStderr {
public:
    CapturedStderr()
        : previous_(std::cerr.rdbuf(buffer_.rdbuf()))
    {
    }
    ~CapturedStderr() { std::cerr.rdbuf(previous_); }
    QString text() const { return QString::fromStdString(buffer_.str()); }

private:
    std::ostringstream buffer_;
    std::streambuf *previous_;
};

class AppHarness {
public:
    AppHarness();
    ~AppHarness();

    APP &app() { return *app_; }
    MainWindow &window() { return *window_; }
    RecordingMessageBoxes &boxes() { return boxes_; }
    QString folder() const { return dir_.path(); }
    // The file system the controller's actions use from the next press on; the operating
    // system's unless a test put another in place (see FileSystemInPlace).
    void useFileSystem(FileSystem &files) { files_.setTarget(files); }

    void writeStore(const QByteArray &bytes);
    QByteArray storeBytes() const;
    bool storeExists() const;
    QByteArray scratchBytes() const;

    // The whole console pane, and the text logged since the mark. The mark is set after
    // the greeting banner, after selectRows() and by markConsole().
    QString console() const;
    QString consoleSinceMark() const;
    void markConsole();
    QString consoleColour() const;
    // Everything the user saw since the mark, in order: the console text, with each message
    // box the harness answered shown where it came, as "[kind title|message]".
    QString transcript() const;

    // Presses the button with this caption (by a real click, through the action guard)
    // and returns what the guard wrote to the standard error stream.
    QString press(const char *caption);
    QPushButton *button(const char *caption) const;

    // Fills the records list from the store (as the "所有数据" button does) and selects
    // these rows.
    void selectRows(std::initializer_list<int> rows);

    // Fills the insert boxes and the search box.
    void fillInsertBoxes(const QString &name, const QString &secret, const QString &remark);
    void setSearchText(const QString &text);

private:
    QString previousFolder_;
    QTemporaryDir dir_;
    RecordingMessageBoxes boxes_;
    ForwardingFileSystem files_; // what the controller was given
    std::unique_ptr<MainWindow> window_;
    APP *app_ = nullptr;
    qsizetype mark_ = 0;
};

// Puts a file system under the harness's actions for as long as it lives, then the
// operating system's back.
class FileSystemInPlace {
public:
    FileSystemInPlace(AppHarness &harness, FileSystem &files)
        : harness_(harness)
    {
        harness_.useFileSystem(files);
    }
    ~FileSystemInPlace() { harness_.useFileSystem(system_file_system()); }
    FileSystemInPlace(const FileSystemInPlace &) = delete;
    FileSystemInPlace &operator=(const FileSystemInPlace &) = delete;

private:
    AppHarness &harness_;
};

} // namespace quillock::testing
