#pragma once

#include "actions/lookup.h"
#include "store/error.h"
#include "store/records/record.h"
#include "window/failure_policy.h"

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

// The window's controller: it builds every control and holds every action. The actions
// are defined in actions/, one file per group; each reads the store afresh, through the
// file system it was given. The names of the actions and of the members the actions use
// (e, text, inf, ...) are the design's names, fixed: keep them, and read here what each one
// is. Which button runs which action, and where each action's failures go: the table in
// initWidgets.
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
    // Whether the running action may tell a failure by this road: the roads its row of the
    // wiring table names; every road while no button's action runs (a test calling an
    // action directly).
    bool mayTell(FailureRoad road) const { return roads_.has(road); }
    // The road FailureRoad::ConsoleAndBox, for tree_focus and modify_data, which contain a
    // failure themselves: the description and a line break in the console, then an info
    // box. Call it while handling the failure: where the running action's row does not name
    // that road, the failure goes on to the action guard instead.
    void reportFailure(const std::exception &failure);
    // Runs a button's action through the action guard, with the failure roads of its row.
    void runAction(void (*action)(APP &), FailureRoads roads);

    // Listing: "所有数据" refills the records list from the store.
    void insertdata();
    // Adding: "插入数据" checks the three insert boxes and adds their record to the store.
    void insert_all();
    // Masks the password and appends the record. Returns why the store's folder could not be
    // synced after the record was added, if it could not: the record is stored then, but a
    // power cut may still undo it.
    std::optional<Error> encrypt_data(const QString &username, const QString &password, const QString &inf);
    // "删除插入框": empties the three insert boxes.
    void dele_insert();
    // Lookup: which record an action means, by the search box's exact text, or (the box
    // empty) by tree_focus, the row selected in the list. Without a finder the store is read
    // afresh, taking no lock. "搜索" runs search_data and drops the result.
    LookupResult search_data();
    LookupResult search_data(const RecordFinder &find);
    LookupResult tree_focus();
    LookupResult tree_focus(const RecordFinder &find);
    // "删除搜索框": empties the search box.
    void dele_l();
    // Revealing and copying, each on the looked-up record. "复制密码": its password to the
    // clipboard, taken off again later.
    void copy();
    // "复制用户名": its username to the clipboard.
    void copy_u();
    // "复制用户信息": its remark (inf) to the clipboard.
    void copy_i();
    // "显示密码": arms the timer of timer_schd, then show_password.
    void jmp_show_password();
    // Shows the selected row's password in the search box.
    void show_password();
    // When the three seconds of "显示密码" are up: empties the search box, whatever it holds.
    void timer_schd();
    // "修改": changes the looked-up record with the insert boxes' texts and moves it to the
    // end of the store.
    void modify_data();
    // "删除数据": removes the looked-up record from the store.
    void de_data();
    // "关于软件": the about box.
    void love();

    QWidget *master;               // the main window
    LineEditText textentry;        // the search box's text: setting it replaces what the box shows
    QLineEdit *e = nullptr;        // the search box ("数据框")
    QLineEdit *username = nullptr; // the insert boxes: the username,
    QLineEdit *password = nullptr; // the password (masked as it is typed)
    QLineEdit *inf = nullptr;      // and the remark ("注释")
    RecordsView *tree = nullptr;   // the records list
    ConsolePane *text = nullptr;   // the console pane, where the actions narrate their steps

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

    FailureRoads roads_ = FailureRoads::all(); // of the running action
    MessageBoxes &boxes_;
    FileSystem &files_;
    RecordsModel *records_ = nullptr;
    ResultAnnouncer *announcer_ = nullptr; // tells a screen reader what each press wrote
    SecretClipboard *secretClipboard_;
};

} // namespace quillock
