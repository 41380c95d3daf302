/*
 * Loads a picture stretched to a requested size and paints it over a solid fill; the widget draws
 * its stored pixmap unscaled, so the drawn size is settled at loading.
 */
#include "window/background.h"

#include "store/error.h"
#include "window/palette.h"
#include "window/window_faults.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

namespace quillock {

QPixmap get_image(const QString &fileName, int width, int height)
{
    const std::string name = fileName.toStdString();
    // Tested before reading so that a missing file gets its own error kind, not the
    // unreadable-picture one.
    if (!QFileInfo::exists(fileName))
        throw Error(Error::Kind::FileNotFound, name);
    QImageReader reader(fileName);
    reader.setDecideFormatFromContent(true);
    const QImage image = reader.read();
    if (image.isNull())
        throw window_fault(WindowFault::PictureUnreadable, name, reader.errorString().toStdString());
    return QPixmap::fromImage(image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

BackgroundCanvas::BackgroundCanvas(QWidget *parent)
    : QWidget(parent)
{
}

void BackgroundCanvas::setPicture(QPixmap picture)
{
    picture_ = std::move(picture);
    // Only schedules a repaint; paintEvent draws the new picture later, from the event loop.
    update();
}

void BackgroundCanvas::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(QLatin1String(palette::kCanvas)));
    if (!picture_.isNull()) {
        // Centred on the canvas point (width / 2, height / 2).
        const QPoint centre(width() / 2, height() / 2);
        // A 300 × 200 picture on a 900 × 400 canvas starts at (450 - 150, 200 - 100) = (300, 100);
        // a larger one starts at negative coordinates and is clipped.
        painter.drawPixmap(centre - QPoint(picture_.width() / 2, picture_.height() / 2), picture_);
    }
}

} // namespace quillock
