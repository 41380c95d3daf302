#pragma once

#include <QColor>
#include <QWidget>

namespace quillock {

// A ring round whichever control of the window holds the keyboard focus, in two colours: a
// black band next to the control and a white band outside it. The controls keep their own
// ways of showing the focus (coloured rings and edges), but several of those have a contrast
// of less than 2:1 against the control or the picture around it; black and white contrast
// 21:1 with each other, so against any colour one of the two bands has a contrast of at
// least 3:1, round every kind of control alike. The ring takes no clicks and is drawn only
// where its bands are.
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
