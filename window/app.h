#pragma once

#include "store/error.h"
#include "store/records/record.h"

#include <QObject>
#include <QString>

#include <exception>
#include <optional>
#include <string_view>

class QLineEdit;
class QWidget;

namespace quillock {

class ConsolePane;
class FileSystem;
class MessageBoxes;
class RecordsModel;
class ResultAnnouncer;
class RecordsView;
class SecretClipboard;

// The text of one QLineEdit as a value: set() replaces what the box shows, get() reads it.
class LineEditText {
public:
    explicit LineEditText(QLineEdit *box = nullptr)
        : box_(box)
    {
    }
    void set(const QString &text);
    QString get() const;

private:
    QLineEdit *box_;
};

// What a lookup yields: a record from the store, or the placeholder record when it
// found nothing.
struct LookupResult {
    Record record;
    bool found = false;
};

// What a lookup found in the store among the records of one username.
struct FirstMatch {
    std::optional<Record> record; // the earliest record accepted, if any
    bool usernameStored = false;  // whether any record has the username, accepted or not
    bool anyRecord = false;       // whether the store holds any record at all
};

// How a lookup reads the store for the first record that `accepts` takes among those whose
// username has the text `username`. The lookups read it afresh without a lock; changing and
// deleting pass a reading that holds the store's lock and rewrites the store from the same
// pass.
using RecordFinder
    = std::function<FirstMatch(std::string_view username, const std::function<bool(const Record &)> &accepts)>;

// The window's controller: it builds every control and holds every action. The actions
// are defined in actions/, one file per group; each reads the store afresh, through the
// file system it was given.
class APP : public QObject {
    Q_OBJECT
public:
    APP(QWidget *master, MessageBoxes &boxes, FileSystem &files);

    // Writes the greeting banner into the console pane. Start-up calls it once the window
    // is shown: the window appears without it, and it is written before the event loop
    // runs, so before any screen reader can be listening to announce it.
    void greet();

    // The console pane.
    void log(const QString &text);
    void set_log_colour(const QString &colour);
    // How tree_focus and modify_data report a failure they contain themselves:
    // the description and a line break in the console, then an info box.
    void reportFailure(const std::exception &failure);

    // Listing.
    void insertdata();
    // Adding.
    void insert_all();
    // Returns why the store's folder could not be synced after the record was added, if it
    // could not: the record is stored then, but a power cut may still undo it.
    std::optional<Error> encrypt_data(const QString &username, const QString &password, const QString &inf);
    void dele_insert();
    // Lookup. Without a finder the store is read afresh, taking no lock.
    LookupResult search_data();
    LookupResult search_data(const RecordFinder &find);
    LookupResult tree_focus();
    LookupResult tree_focus(const RecordFinder &find);
    void dele_l();
    // Revealing and copying.
    void copy();
    void copy_u();
    void copy_i();
    void jmp_show_password();
    void show_password();
    void timer_schd();
    // Changing and deleting.
    void modify_data();
    void de_data();
    // About.
    void love();

    QWidget *master;
    LineEditText textentry;        // the search box's text
    QLineEdit *e = nullptr;        // the search box
    QLineEdit *username = nullptr; // the insert boxes
    QLineEdit *password = nullptr;
    QLineEdit *inf = nullptr;
    RecordsView *tree = nullptr; // the records list
    ConsolePane *text = nullptr; // the console pane

    RecordsModel &records() { return *records_; }
    MessageBoxes &boxes() { return boxes_; }
    // Every file call of every action goes through it.
    FileSystem &files() { return files_; }
    // Where copied passwords go, to be taken off the clipboard again.
    SecretClipboard &secretClipboard() { return *secretClipboard_; }

private:
    // copy_u and copy_i: a looked-up record's text member to the clipboard, then the
    // confirmation and the copied text in the console.
    void copyMember(std::string_view name, const char *confirmation, const char *intro);
    // Makes every control and connects each button to its action.
    void initWidgets();

    MessageBoxes &boxes_;
    FileSystem &files_;
    RecordsModel *records_ = nullptr;
    ResultAnnouncer *announcer_ = nullptr; // tells a screen reader what each press wrote
    SecretClipboard *secretClipboard_;
};

} // namespace quillock
