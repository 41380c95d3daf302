#pragma once

#include <QPlainTextEdit>

namespace quillock {

// The console pane: an ordinary editable text area the actions narrate into.
// The program only ever appends at its very end.
class ConsolePane : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit ConsolePane(QWidget *parent = nullptr);

    // Appends the text unchanged at the very end, after anything the user typed;
    // adds no line break and leaves the view where it is.
    void log(const QString &text);
    // All text in the pane, old and new, takes this colour at once.
    void set_log_colour(const QString &colour);
    QString logColour() const { return colour_; }

    // What log() appends from now on is also kept, up to `most` characters and one more,
    // until takeTranscript() returns it and stops keeping it: the lines one press of a
    // button writes, to be announced.
    void startTranscript(qsizetype most);
    QString takeTranscript();

private:
    void applyColour();
    QString colour_;
    QString transcript_;
    qsizetype transcriptRoom_ = 0; // characters the transcript still keeps
};

} // namespace quillock
