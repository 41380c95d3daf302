/*
 * Follows the application's focus changes and lays a masked, two-coloured overlay round the
 * focused control. Each change recomputes the geometry and control_, from which both bands are
 * derived for the mask and the painting alike. A control that moves without a focus change is not
 * followed.
 */
#include "window/focus_ring.h"

#include <QApplication>
#include <QPainter>

namespace quillock {

FocusRing::FocusRing(QWidget *window)
    : QWidget(window)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { follow(now); });
}

void FocusRing::follow(QWidget *focused)
{
    QWidget *window = parentWidget();
    if (!focused || focused == window || focused->window() != window || !focused->isVisible()) {
        hide();
        return;
    }
    const QRect inWindow(focused->mapTo(window, QPoint(0, 0)), focused->size());
    // Kept inside the window: along a window edge the bands lie over the control's own edge.
    const QRect ring = inWindow.adjusted(-2 * kBand, -2 * kBand, 2 * kBand, 2 * kBand) & window->rect();
    setGeometry(ring);
    // With kBand 2, a 100 × 20 control at (10, 10) gives a 108 × 28 ring at (6, 6) and control_ at
    // (4, 4). For a control at x = 0 the ring is cut off there, and this intersection keeps the
    // left bands.
    control_ = QRect(inWindow.topLeft() - ring.topLeft(), inWindow.size())
        & rect().adjusted(2 * kBand, 2 * kBand, -2 * kBand, -2 * kBand);
    setMask(outerBand() + innerBand());
    raise();
    show();
    update();
}

QRegion FocusRing::innerBand() const
{
    const QRect inner = control_.adjusted(-kBand, -kBand, kBand, kBand);
    return QRegion(inner) - QRegion(control_);
}

QRegion FocusRing::outerBand() const
{
    const QRect inner = control_.adjusted(-kBand, -kBand, kBand, kBand);
    return QRegion(rect()) - QRegion(inner);
}

void FocusRing::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    for (const QRect &part : outerBand())
        painter.fillRect(part, kOuter);
    for (const QRect &part : innerBand())
        painter.fillRect(part, kInner);
}

} // namespace quillock
