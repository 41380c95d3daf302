#include "window/main_window.h"

#include "window/texts.h"

#include <QCloseEvent>
#include <QCoreApplication>

namespace quillock {

namespace {
constexpr int kTitleGap = 83; // spaces between the name and the community in the title
constexpr double kOpacity = 0.86;
constexpr QPoint kScreenPosition(200, 200);
} // namespace

MainWindow::MainWindow()
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint)
    , canvas_(new BackgroundCanvas(this))
{
    setFixedSize(kWidth, kHeight); // the client area; not resizable either way
    move(kScreenPosition);         // the frame's top-left corner
    setWindowTitle(title());
    // A screen reader says the window's name each time it becomes active again: the name
    // alone, without the run of spaces and the community's address of the title bar.
    setAccessibleName(QString::fromUtf8(texts::kTitlePrefix));
    setWindowOpacity(kOpacity);
    canvas_->setGeometry(0, 0, kWidth, kHeight);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    // QApplication quits when its last ordinary window closes, but a Qt::Tool window does
    // not count: without this the program would go on running, unseen.
    if (event->isAccepted())
        QCoreApplication::quit();
}

QString MainWindow::title()
{
    return QString::fromUtf8(texts::kTitlePrefix) + QString(kTitleGap, QLatin1Char(' '))
        + QString::fromUtf8(texts::kTitleCommunity) + QString::fromUtf8(texts::kCommunityAddress);
}

} // namespace quillock
