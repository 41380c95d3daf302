#pragma once

#include <QAccessibleWidget>

namespace quillock {

class PasswordBox;

// What a screen reader sees of the password box: editable password text with its name, its
// length, the caret and the selection, and mask characters wherever it asks for the text.
class PasswordBoxAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit PasswordBoxAccessible(PasswordBox *box);

    // Makes the password box's accessible object known to Qt, and puts the rewriting of
    // masked line edits' text events in front of every other accessibility listener. Called
    // by every password box; does its work once.
    static void install();

    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text t, const QString &text) override;
    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    void addSelection(int startOffset, int endOffset) override;
    QString attributes(int offset, int *startOffset, int *endOffset) const override;
    int cursorPosition() const override;
    QRect characterRect(int offset) const override;
    int selectionCount() const override;
    int offsetAtPoint(const QPoint &point) const override;
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                             int *endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                            int *endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                         int *endOffset) const override;
    void removeSelection(int selectionIndex) override;
    void setCursorPosition(int position) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int characterCount() const override;
    void scrollToSubstring(int startIndex, int endIndex) override;

private:
    PasswordBox *box() const;
    int resolvedOffset(int offset) const;
    // The masked characters from `first` up to `last`, with their offsets; none (at -1)
    // where there are none.
    QString unit(int first, int last, int *startOffset, int *endOffset) const;
};

} // namespace quillock
