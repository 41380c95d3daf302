#pragma once

#include <QWidget>

namespace quillock {

// The green badge in the top right corner that the two copy buttons sit on.
class BadgeCanvas : public QWidget {
    Q_OBJECT
public:
    explicit BadgeCanvas(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace quillock
