#include "window/badge.h"

#include "window/palette.h"

#include <QPainter>

namespace quillock {

BadgeCanvas::BadgeCanvas(QWidget *parent)
    : QWidget(parent)
{
}

void BadgeCanvas::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(QLatin1String(palette::kBadge)));
    const QColor pink{QLatin1String(palette::kCanvas)};
    // The edge lines run along the canvas's own edges, so only their inner half shows.
    painter.setPen(QPen(pink, 8, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(0, 0, 0, 130);
    painter.drawLine(0, 130, 140, 130);
    painter.drawLine(140, 0, 140, 130);
    painter.drawLine(0, 0, 140, 0);
    painter.setPen(QPen(pink, 3, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(0, 65, 140, 65);
}

} // namespace quillock
