#pragma once

#include "window/background.h"

#include <QWidget>

namespace quillock {

// The program's only window: 920 × 380, fixed, translucent, a tool window kept on top,
// with the pink background canvas filling it. Closing it ends the program.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 920;
    static constexpr int kHeight = 380;

    MainWindow();
    static QString title();
    void setBackgroundPicture(QPixmap picture) { canvas_->setPicture(std::move(picture)); }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    BackgroundCanvas *canvas_;
};

} // namespace quillock
