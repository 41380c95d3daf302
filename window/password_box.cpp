#include "window/password_box.h"

#include "window/password_accessible.h"

#include <algorithm>

namespace quillock {

PasswordBox::PasswordBox(QWidget *parent)
    : QLineEdit(parent)
{
    PasswordBoxAccessible::install();
    setEchoMode(QLineEdit::Password);
}

QString PasswordBox::maskedText(int start, int end) const
{
    // Positions count UTF-16 units, as the caret's do; the box shows a mask character for
    // each of them.
    const int length = int(text().size());
    const int first = std::clamp(start, 0, length);
    const int last = end < 0 ? length : std::clamp(end, first, length);
    return QString(last - first, kMaskCharacter);
}

} // namespace quillock
