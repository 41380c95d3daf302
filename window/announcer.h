#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

namespace quillock {

// Tells a screen reader what one press of a button wrote to the console pane, without moving
// the focus: a notification on the window, unseen, whose name is the lines written. Orca
// speaks a notification when it starts showing ("notification" and its name), once; a
// listener on the accessibility bus gets it as an object of role notification that became
// showing.
//
// Each announcement is an object of its own, so that a screen reader that reads a name
// late still reads the lines of its own press; it is hidden by the next one and deleted a
// while after it was shown.
class ResultAnnouncer : public QObject {
    Q_OBJECT
public:
    // The most characters of a press's console text that are announced, then "…": a remark
    // of millions of characters copied with its button is in the console, but a screen
    // reader is given only its beginning.
    static constexpr qsizetype kMostCharacters = 1000;

    explicit ResultAnnouncer(QWidget *window);

    // `written` is the console text of one press (its first kMostCharacters and one more
    // are enough): its lines, trimmed and without empty ones, are announced in order as one
    // message. Nothing is announced for a press that wrote nothing.
    void announce(const QString &written);

    // The message that `written` makes (empty: nothing to announce).
    static QString message(const QString &written);

private:
    QWidget *window_;
    QPointer<QWidget> shown_; // the latest announcement, while it exists
};

} // namespace quillock
