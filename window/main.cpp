// Start-up: the window, its background picture, the controller, the window shown, then
// the greeting and the event loop.
// Nothing is saved at exit: every change was written when it was made.

#include "store/error.h"
#include "store/files/file_system.h"
#include "store/files/platform.h"
#include "window/action_guard.h"
#include "window/app.h"
#include "window/background.h"
#include "window/main_window.h"
#include "window/message_boxes.h"
#include "window/qt_translations.h"

#include <QApplication>
#include <QLocale>

#include <iostream>

int main(int argc, char *argv[])
{
    quillock::platform::make_undumpable(); // before any password can be in memory
    QApplication application(argc, argv);
    quillock::install_qt_translations(application, QLocale::system());
    try {
        quillock::MainWindow window;
        // The scaled picture lives in the window's canvas for as long as the window does.
        window.setBackgroundPicture(quillock::get_image(QString::fromLatin1(quillock::kBackgroundFileName),
                                                        quillock::MainWindow::kWidth, quillock::MainWindow::kHeight));
        quillock::ModalMessageBoxes boxes(&window);
        // The operating system's files, passed down to every action as the boxes are.
        quillock::APP app(&window, boxes, quillock::system_file_system());
        window.show();
        app.greet();
        return application.exec();
    } catch (const quillock::Error &failure) {
        quillock::write_failure_to_stderr(failure);
        return 1;
    }
}
