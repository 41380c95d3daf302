// The yardstick for start-up: a plain Qt window of the same size with as many controls as
// Quillock's window, of the same kinds, placed absolutely, with the same Chinese captions in
// the same fonts (the list's column headings among them), each label and button as large as its
// caption needs, as the program sizes them, the same greeting in its text area (written once
// the window is shown, as the program writes it) and the same background picture, but with
// no style sheets, opacity, records list of our own or controller. Start-up of Quillock is
// reported as a ratio to it, so that the ratio measures the program's own work, not the cost
// of CJK fonts, of measuring captions in them and of decoding the picture that any window
// like it pays before it is shown.

#include "window/background.h"
#include "window/fonts.h"
#include "window/texts.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRect>
#include <QStandardItemModel>
#include <QStringList>
#include <QTreeView>
#include <QWidget>

using namespace quillock;

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("minimal window"));
    window.setFixedSize(920, 380);

    auto *background = new QLabel(&window);
    background->setGeometry(0, 0, 920, 380);
    background->setPixmap(get_image(QStringLiteral("window.gif"), 920, 380));

    const char *const labels[]
        = {texts::kDataBoxLabel,   texts::kUsernameLabel, texts::kPasswordLabel, texts::kRemarkLabel,
           texts::kConsoleHeading, texts::kVelmoriLabel,  texts::kDesignedBy};
    for (int i = 0; i < 7; ++i) {
        auto *label = new QLabel(texts::qs(labels[i]), &window);
        label->setFont(fonts::heiti(i == 4 ? 16 : 10, i >= 4));
        label->setGeometry(QRect(QPoint(10 + 120 * i, 340), label->sizeHint()));
    }
    const char *const buttons[]
        = {texts::kModifyButton,       texts::kSearchButton, texts::kClearSearchButton,  texts::kClearInsertButton,
           texts::kShowPasswordButton, texts::kInsertButton, texts::kAllDataButton,      texts::kCopyPasswordButton,
           texts::kDeleteButton,       texts::kAboutButton,  texts::kCopyUsernameButton, texts::kCopyRemarkButton};
    for (int i = 0; i < 12; ++i) {
        auto *button = new QPushButton(texts::qs(buttons[i]), &window);
        button->setFont(i == 1       ? fonts::songti(10, true)
                            : i == 4 ? fonts::monospace(10, true)
                                     : fonts::heiti(11, false));
        button->setGeometry(10 + 75 * i, 10, button->sizeHint().width(), 36);
    }
    for (int i = 0; i < 4; ++i)
        (new QLineEdit(&window))->setGeometry(10 + 160 * i, 60, 150, 30);
    auto *list = new QTreeView(&window);
    auto *headings = new QStandardItemModel(0, 3, list);
    headings->setHorizontalHeaderLabels(
        {texts::qs(texts::kUsernameLabel), texts::qs(texts::kRemarkLabel), texts::qs(texts::kPasswordLabel)});
    list->setModel(headings);
    list->setGeometry(20, 120, 540, 210);

    auto *console = new QPlainTextEdit(&window);
    console->setGeometry(650, 150, 260, 180);
    (new QWidget(&window))->setGeometry(780, 100, 130, 40);

    window.show();
    // The greeting the program writes into its console pane once its window is shown.
    QStringList greeting{texts::qs(texts::kBannerHeading)};
    for (const char *line : texts::kBannerVerseOne)
        greeting << texts::qs(line);
    for (const char *line : texts::kBannerVerseTwo)
        greeting << texts::qs(line);
    greeting << texts::qs(texts::kBannerCredit) + texts::qs(texts::kCommunityAddress);
    console->setPlainText(greeting.join(QLatin1Char('\n')));
    return application.exec();
}
