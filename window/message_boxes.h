#pragma once

#include <QString>

class QWidget;

namespace quillock {

// The modal message boxes the actions show. The running action waits until the box is
// closed. Tests answer and record them through their own implementation.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    virtual void info(const QString &title, const QString &message) = 0;
    virtual void warning(const QString &title, const QString &message) = 0;
    // True when the user answers Yes.
    virtual bool question(const QString &title, const QString &message) = 0;
};

// The real boxes, modal to the main window.
class ModalMessageBoxes : public MessageBoxes {
public:
    explicit ModalMessageBoxes(QWidget *parent)
        : parent_(parent)
    {
    }
    void info(const QString &title, const QString &message) override;
    void warning(const QString &title, const QString &message) override;
    bool question(const QString &title, const QString &message) override;

private:
    QWidget *parent_;
};

} // namespace quillock
