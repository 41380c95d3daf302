#pragma once

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace quillock {

class BadgeCanvas;
class ConsolePane;
class RecordsModel;
class RecordsView;

// Every control of the main window, by what it is. The window owns them all. They are made
// in the order of these members, so that a later control lies above an earlier one where
// the two overlap.
struct Controls {
    // The search row.
    QLabel *searchLabel = nullptr;
    QPushButton *modifyButton = nullptr;
    QPushButton *searchButton = nullptr;
    QPushButton *clearSearchButton = nullptr;
    QPushButton *clearInsertButton = nullptr;
    QPushButton *showPasswordButton = nullptr;
    QLineEdit *searchBox = nullptr;

    // The insert row.
    QLabel *usernameLabel = nullptr;
    QLineEdit *usernameBox = nullptr;
    QLabel *passwordLabel = nullptr;
    QLineEdit *passwordBox = nullptr;
    QLabel *remarkLabel = nullptr;
    QLineEdit *remarkBox = nullptr;
    QPushButton *insertButton = nullptr;

    // The side buttons.
    QPushButton *allDataButton = nullptr;
    QPushButton *copyPasswordButton = nullptr;
    QPushButton *deleteButton = nullptr;
    QPushButton *aboutButton = nullptr;

    // The records list and the console, each in a frame of its own, and the labels over them.
    RecordsView *recordsList = nullptr;
    ConsolePane *console = nullptr;
    QLabel *consoleHeading = nullptr;
    QLabel *velmoriLabel = nullptr;
    QLabel *designerLabel = nullptr;

    // The badge and the two copy buttons on it.
    BadgeCanvas *badge = nullptr;
    QPushButton *copyUsernameButton = nullptr;
    QPushButton *copyRemarkButton = nullptr;
};

// Makes every control on the window, each in its place and look; the records list shows
// `records`. Nothing is connected to an action yet.
Controls make_controls(QWidget *window, RecordsModel *records);

} // namespace quillock
