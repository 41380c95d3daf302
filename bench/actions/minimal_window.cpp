// The yardstick for start-up: a plain Qt window of the same size with as many controls as
// Quillock's window (26), of the same kinds and placed absolutely, but with no style sheets,
// fonts, picture, opacity or controller. Start-up of Quillock is reported as a ratio to it.

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeView>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("minimal window"));
    window.setFixedSize(920, 380);

    // 7 labels, 12 buttons, 4 entries, a list, a text area and a plain canvas.
    for (int i = 0; i < 7; ++i)
        (new QLabel(QStringLiteral("label %1").arg(i), &window))->setGeometry(10 + 120 * i, 340, 110, 24);
    for (int i = 0; i < 12; ++i)
        (new QPushButton(QStringLiteral("button %1").arg(i), &window))->setGeometry(10 + 75 * i, 10, 70, 36);
    for (int i = 0; i < 4; ++i)
        (new QLineEdit(&window))->setGeometry(10 + 160 * i, 60, 150, 30);
    (new QTreeView(&window))->setGeometry(20, 120, 540, 210);
    (new QPlainTextEdit(&window))->setGeometry(650, 150, 260, 180);
    (new QWidget(&window))->setGeometry(780, 100, 130, 40);

    window.show();
    return application.exec();
}
