#include "window/announcer.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QStringList>
#include <QTimer>
#include <QWidget>

namespace quillock {

namespace {

// Long enough for a screen reader to have read the name, however busy it was.
constexpr int kAnnouncementLifetimeMs = 60'000;

// One announcement: a widget with no size, so nothing of it is seen, and of role
// notification to a screen reader, named by its message.
class Notification : public QWidget {
    Q_OBJECT
public:
    Notification(const QString &message, QWidget *window)
        : QWidget(window)
    {
        static const bool installed = (QAccessible::installFactory(make_accessible), true);
        Q_UNUSED(installed);
        setAccessibleName(message);
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(0, 0, 0, 0);
    }

private:
    static QAccessibleInterface *make_accessible(const QString &className, QObject *object)
    {
        if (className != QLatin1String(Notification::staticMetaObject.className()))
            return nullptr;
        auto *notification = qobject_cast<Notification *>(object);
        return notification ? new QAccessibleWidget(notification, QAccessible::Notification) : nullptr;
    }
};

} // namespace

ResultAnnouncer::ResultAnnouncer(QWidget *window)
    : QObject(window)
    , window_(window)
{
}

QString ResultAnnouncer::message(const QString &written)
{
    QStringList lines;
    for (const QStringView line : QStringView(written).left(kMostCharacters).split(u'\n')) {
        const QStringView trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            lines << trimmed.toString();
    }
    // One line of speech: a screen reader pauses at the spaces, and logs it as one line.
    QString text = lines.join(QLatin1Char(' '));
    if (written.size() > kMostCharacters && !text.isEmpty())
        text += QChar(0x2026); // "…": the rest is in the console
    return text;
}

void ResultAnnouncer::announce(const QString &written)
{
    const QString text = message(written);
    if (text.isEmpty())
        return;
    if (shown_)
        shown_->hide();
    // Named before it is shown: the screen reader reads the name when told it is showing.
    auto *notification = new Notification(text, window_);
    notification->show();
    QTimer::singleShot(kAnnouncementLifetimeMs, notification, &QObject::deleteLater);
    shown_ = notification;
}

} // namespace quillock

#include "announcer.moc"
