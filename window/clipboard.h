#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <optional>

namespace quillock {

// How long a password the program copied stays on the clipboard.
inline constexpr std::chrono::milliseconds kSecretClipboardLifetime = std::chrono::seconds(20);

// Replaces the system clipboard's content with the text.
void put_on_clipboard(const QString &text);

// Puts passwords on the clipboard, marked as secret in each desktop's standard way so that
// clipboard history managers do not keep them (pasting still gives the text), and takes
// each off again after kSecretClipboardLifetime and when the program ends. Whatever was
// copied since, by this program or another, is left alone: the clipboard is cleared only
// while it still holds exactly the password put there.
class SecretClipboard : public QObject {
    Q_OBJECT
public:
    explicit SecretClipboard(QObject *parent = nullptr);

    void put(const QString &secret);
    // Clears the clipboard now if it still holds the last password put there, and forgets
    // that password.
    void clearIfStillThere();

    // For tests, which cannot wait twenty seconds.
    void setLifetime(std::chrono::milliseconds lifetime) { lifetime_ = lifetime; }
    // How long after it was put there the last password is taken off, while that is still
    // to come; none once it was cleared (or before any password was put there).
    std::optional<std::chrono::milliseconds> armedLifetime() const
    {
        if (!timer_.isActive())
            return std::nullopt;
        return timer_.intervalAsDuration();
    }

private:
    QTimer timer_;
    std::optional<QString> secret_; // the last password put there, until it is cleared
    std::chrono::milliseconds lifetime_ = kSecretClipboardLifetime;
};

} // namespace quillock
