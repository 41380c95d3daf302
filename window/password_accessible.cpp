#include "window/password_accessible.h"

#include "window/password_box.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QLineEdit>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

namespace quillock {

namespace {

// The listener that had Qt's accessibility events before the rewriting was put in front of
// it (none: the platform's bridge, such as the one to AT-SPI).
QAccessible::UpdateHandler gNextListener = nullptr;

void pass_on(QAccessibleEvent *event)
{
    if (gNextListener) {
        gNextListener(event);
        return;
    }
    if (!QAccessible::isActive())
        return;
    if (QPlatformIntegration *platform = QGuiApplicationPrivate::platformIntegration())
        if (QPlatformAccessibility *bridge = platform->accessibility())
            bridge->notifyAccessibilityUpdate(event);
}

QString mask(qsizetype length) { return QString(length, PasswordBox::kMaskCharacter); }

bool is_masked_line_edit(QObject *object)
{
    const auto *box = qobject_cast<QLineEdit *>(object);
    return box && box->echoMode() != QLineEdit::Normal;
}

// Qt's line control puts the real text into these three events whatever its echo mode; a
// masked box's go on with mask characters of the same length at the same place instead.
// Every other event goes on unchanged.
void rewrite_masked_text_events(QAccessibleEvent *event)
{
    if (!is_masked_line_edit(event->object())) {
        pass_on(event);
        return;
    }
    switch (event->type()) {
    case QAccessible::TextInserted: {
        const auto *inserted = static_cast<QAccessibleTextInsertEvent *>(event);
        QAccessibleTextInsertEvent masked(event->object(), inserted->changePosition(),
                                          mask(inserted->textInserted().size()));
        masked.setCursorPosition(inserted->cursorPosition());
        pass_on(&masked);
        return;
    }
    case QAccessible::TextRemoved: {
        const auto *removed = static_cast<QAccessibleTextRemoveEvent *>(event);
        QAccessibleTextRemoveEvent masked(event->object(), removed->changePosition(),
                                          mask(removed->textRemoved().size()));
        masked.setCursorPosition(removed->cursorPosition());
        pass_on(&masked);
        return;
    }
    case QAccessible::TextUpdated: {
        const auto *updated = static_cast<QAccessibleTextUpdateEvent *>(event);
        QAccessibleTextUpdateEvent masked(event->object(), updated->changePosition(),
                                          mask(updated->textRemoved().size()), mask(updated->textInserted().size()));
        masked.setCursorPosition(updated->cursorPosition());
        pass_on(&masked);
        return;
    }
    default:
        pass_on(event);
        return;
    }
}

QAccessibleInterface *make_password_accessible(const QString &className, QObject *object)
{
    if (className != QLatin1String(PasswordBox::staticMetaObject.className()))
        return nullptr;
    auto *box = qobject_cast<PasswordBox *>(object);
    return box ? new PasswordBoxAccessible(box) : nullptr;
}

} // namespace

PasswordBoxAccessible::PasswordBoxAccessible(PasswordBox *box)
    : QAccessibleWidget(box, QAccessible::EditableText)
{
}

void PasswordBoxAccessible::install()
{
    static const bool installed = [] {
        QAccessible::installFactory(make_password_accessible);
        gNextListener = QAccessible::installUpdateHandler(rewrite_masked_text_events);
        return true;
    }();
    Q_UNUSED(installed);
}

PasswordBox *PasswordBoxAccessible::box() const { return static_cast<PasswordBox *>(widget()); }

QString PasswordBoxAccessible::text(QAccessible::Text t) const
{
    // The name and description are the box's own (its label's caption); the value is what
    // the box shows.
    if (t == QAccessible::Value)
        return box()->maskedText();
    return QAccessibleWidget::text(t);
}

// The password is typed, never set through the accessibility bus.
void PasswordBoxAccessible::setText(QAccessible::Text t, const QString &text)
{
    if (t != QAccessible::Value)
        QAccessibleWidget::setText(t, text);
}

QAccessible::State PasswordBoxAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = box()->isReadOnly();
    state.editable = !box()->isReadOnly();
    state.passwordEdit = true;
    state.selectableText = true;
    return state;
}

void *PasswordBoxAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

void PasswordBoxAccessible::addSelection(int startOffset, int endOffset) { setSelection(0, startOffset, endOffset); }

QString PasswordBoxAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = offset; // a line edit's text has no attributes
    return {};
}

int PasswordBoxAccessible::cursorPosition() const { return box()->cursorPosition(); }

// Where a character is drawn is not told, as Qt does not tell it for a masked box either.
QRect PasswordBoxAccessible::characterRect(int) const { return {}; }

int PasswordBoxAccessible::selectionCount() const { return box()->hasSelectedText() ? 1 : 0; }

int PasswordBoxAccessible::offsetAtPoint(const QPoint &point) const
{
    return box()->cursorPositionAt(box()->mapFromGlobal(point));
}

void PasswordBoxAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
    if (selectionIndex != 0 || !box()->hasSelectedText())
        return;
    *startOffset = box()->selectionStart();
    *endOffset = box()->selectionEnd();
}

QString PasswordBoxAccessible::text(int startOffset, int endOffset) const
{
    if (endOffset >= 0 && startOffset > endOffset)
        return {};
    return box()->maskedText(startOffset, endOffset);
}

// The masked text is one run of identical characters: a character is one unit, and every
// larger unit (word, sentence, line, paragraph, the whole) is the whole text. (Qt's own
// search for word boundaries never ends on a text without any.) -2 is the caret, as AT-SPI
// asks for it; where there is no such unit, the answer is empty at -1.
int PasswordBoxAccessible::resolvedOffset(int offset) const { return offset == -2 ? cursorPosition() : offset; }

QString PasswordBoxAccessible::unit(int first, int last, int *startOffset, int *endOffset) const
{
    if (first < 0 || last > characterCount() || first >= last) {
        *startOffset = *endOffset = -1;
        return {};
    }
    *startOffset = first;
    *endOffset = last;
    return box()->maskedText(first, last);
}

QString PasswordBoxAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                                int *startOffset, int *endOffset) const
{
    const int at = resolvedOffset(offset);
    if (boundaryType == QAccessible::CharBoundary)
        return unit(at - 1, at, startOffset, endOffset);
    return unit(-1, -1, startOffset, endOffset);
}

QString PasswordBoxAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                                               int *endOffset) const
{
    const int at = resolvedOffset(offset);
    if (boundaryType == QAccessible::CharBoundary && at >= 0)
        return unit(at + 1, at + 2, startOffset, endOffset);
    return unit(-1, -1, startOffset, endOffset);
}

QString PasswordBoxAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                                            int *endOffset) const
{
    const int at = resolvedOffset(offset);
    if (at < 0 || at > characterCount())
        return unit(-1, -1, startOffset, endOffset);
    if (boundaryType == QAccessible::CharBoundary)
        return unit(at, at + 1, startOffset, endOffset);
    return unit(0, characterCount(), startOffset, endOffset);
}

void PasswordBoxAccessible::removeSelection(int selectionIndex)
{
    if (selectionIndex == 0)
        box()->deselect();
}

void PasswordBoxAccessible::setCursorPosition(int position) { box()->setCursorPosition(position); }

void PasswordBoxAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex == 0)
        box()->setSelection(startOffset, endOffset - startOffset);
}

int PasswordBoxAccessible::characterCount() const { return int(box()->text().size()); }

void PasswordBoxAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    box()->setCursorPosition(endIndex);
    box()->setCursorPosition(startIndex);
}

} // namespace quillock
