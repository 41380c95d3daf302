#pragma once

#include <QChar>
#include <QLineEdit>

namespace quillock {

// The password box: shows one mask character for every character typed, and tells no
// accessibility listener (a screen reader, or any program on the accessibility bus) what
// was typed.
//
// Qt 6.4's QLineEdit masks only what it paints: for every key it sends the real text to
// every accessibility listener, in the text-inserted, text-removed and text-updated events
// of its line control, whatever the echo mode. The box therefore answers screen readers
// with an accessible object of its own (PasswordBoxAccessible), and every text event of a
// masked line edit is rewritten, before any listener gets it, to carry mask characters of
// the same length at the same place. A screen reader still hears that it is a password
// box, its name, how many characters it holds and where the caret is.
class PasswordBox : public QLineEdit {
    Q_OBJECT
public:
    // What the box shows, and what a screen reader is told, for each character.
    static constexpr QChar kMaskCharacter = u'*';

    explicit PasswordBox(QWidget *parent = nullptr);

    // The box's text as a screen reader may have it: one mask character for each character
    // the box shows, from `start` up to `end` (-1: the end).
    QString maskedText(int start = 0, int end = -1) const;
};

} // namespace quillock
