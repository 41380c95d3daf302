#include "window/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace quillock {

namespace {

// The text as clipboard content, with the marks that keep it out of clipboard histories.
QMimeData *secret_data(const QString &text)
{
    auto *data = new QMimeData;
    data->setText(text);
#if defined(Q_OS_WIN)
    data->setData(
        QStringLiteral("application/x-qt-windows-mime;value=\"ExcludeClipboardContentFromMonitorProcessing\""),
        QByteArray(1, '\0'));
    data->setData(QStringLiteral("application/x-qt-windows-mime;value=\"CanIncludeInClipboardHistory\""),
                  QByteArray(4, '\0'));
#elif defined(Q_OS_MACOS)
    data->setData(QStringLiteral("application/x-nspasteboard-concealed-type"), QByteArray());
#else
    data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
#endif
    return data;
}

} // namespace

void put_on_clipboard(const QString &text) { QGuiApplication::clipboard()->setText(text); }

SecretClipboard::SecretClipboard(QObject *parent)
    : QObject(parent)
{
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &SecretClipboard::clearIfStillThere);
    // At exit the clipboard would otherwise keep the password, or hand it to a clipboard
    // manager, after the program has gone.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &SecretClipboard::clearIfStillThere);
}

void SecretClipboard::put(const QString &secret)
{
    QGuiApplication::clipboard()->setMimeData(secret_data(secret)); // the clipboard takes ownership
    secret_ = secret;
    timer_.start(lifetime_); // restarted: an earlier password is no longer there to clear
}

void SecretClipboard::clearIfStillThere()
{
    timer_.stop();
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (secret_ && clipboard->text() == *secret_)
        clipboard->clear();
    secret_.reset();
}

} // namespace quillock
