#pragma once

#include <QColor>
#include <QWidget>

namespace quillock {

// A ring round whichever control of the window holds the keyboard focus, in two colours: a
// black band next to the control and a white band outside it. The controls keep their own
// ways of showing the focus (coloured rings and edges), but several of those contrast less
// than 3:1 with the control or the picture around it (down to 1.2:1). A colour's contrasts
// with black and with white multiply to 21, so against any colour one of the two bands
// contrasts at least 4.5:1, round every kind of control alike. The ring takes no clicks and
// is drawn only where its bands are.
class FocusRing : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBand = 2; // pixels of each colour
    static constexpr QColor kInner = QColor(0, 0, 0);
    static constexpr QColor kOuter = QColor(255, 255, 255);

    explicit FocusRing(QWidget *window);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Moves the ring round `focused`, or hides it when the focus is not on this window.
    void follow(QWidget *focused);
    // The bands in the ring's own coordinates.
    QRegion outerBand() const;
    QRegion innerBand() const;

    QRect control_; // the focused control, in the ring's coordinates
};

} // namespace quillock
