#include "window/console_pane.h"

#include "window/palette.h"

#include <QColor>
#include <QPalette>
#include <QScrollBar>
#include <QTextCursor>

#include <utility>

namespace quillock {

ConsolePane::ConsolePane(QWidget *parent)
    : QPlainTextEdit(parent)
    , colour_(palette::kBlue)
{
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on to the next control, as everywhere else in the window; the pane is for
    // reading, and a keyboard user must never be kept in it.
    setTabChangesFocus(true);
    // With the focus, the pane is edged in the console heading's red. The style sheet is
    // set once: the text's colour changes with nearly every action, and goes through the
    // palette, which repaints the pane and nothing more, where a new style sheet would
    // restyle the pane and its scroll bar each time.
    setStyleSheet(QStringLiteral("QPlainTextEdit { background-color: %1; }"
                                 "QPlainTextEdit:focus { border: 2px solid %2; }")
                      .arg(QLatin1String(palette::kConsole), QLatin1String(palette::kRed)));
    applyColour();
}

void ConsolePane::log(const QString &text)
{
    QScrollBar *bar = verticalScrollBar();
    const int position = bar->value();
    // A cursor of our own, so that text goes to the end whatever the user's cursor does;
    // it carries no colour of its own, so the pane's colour keeps applying to all text.
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    end.insertText(text);
    bar->setValue(position);
    if (transcriptRoom_ > 0) {
        const QStringView kept = QStringView(text).left(transcriptRoom_);
        transcript_ += kept;
        transcriptRoom_ -= kept.size();
    }
}

void ConsolePane::startTranscript(qsizetype most)
{
    transcript_.clear();
    transcriptRoom_ = most + 1; // one more: whether there was more
}

QString ConsolePane::takeTranscript()
{
    transcriptRoom_ = 0;
    return std::exchange(transcript_, QString());
}

void ConsolePane::set_log_colour(const QString &colour)
{
    colour_ = colour;
    applyColour();
}

void ConsolePane::applyColour()
{
    QPalette coloured = palette();
    coloured.setColor(QPalette::Text, QColor(colour_));
    setPalette(coloured);
}

} // namespace quillock
