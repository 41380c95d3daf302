/*
 * Shows the actions' messages through Qt's static message boxes, which return only once the user
 * has closed them.
 */
#include "window/message_boxes.h"

#include <QMessageBox>

namespace quillock {

void ModalMessageBoxes::info(const QString &title, const QString &message)
{
    QMessageBox::information(parent_, title, message);
}

void ModalMessageBoxes::warning(const QString &title, const QString &message)
{
    QMessageBox::warning(parent_, title, message);
}

bool ModalMessageBoxes::question(const QString &title, const QString &message)
{
    // Any answer but Yes counts as a refusal.
    return QMessageBox::question(parent_, title, message, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

} // namespace quillock
