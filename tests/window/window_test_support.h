#pragma once

// Helpers shared by the window tests: what the user sees (pixels of a grabbed widget) and
// the controls of the window found as a user would name them.

#include "app_harness.h"
#include "window/badge.h"

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace quillock::testing {

// Types the text into the widget key by key, as a keyboard (or an input method, for the
// characters no key has) delivers it. QTest::keyClicks knows only ASCII.
inline void typeText(QWidget *widget, const QString &text)
{
    for (char32_t c : text.toUcs4()) {
        const QString one = QString::fromUcs4(&c, 1);
        QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, one, Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, one, Qt::NoModifier);
    }
}

// The widget as it is drawn on the screen, at one image pixel per widget pixel.
inline QImage picture(QWidget *widget)
{
    QImage image = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (image.size() != widget->size())
        image = image.scaled(widget->size());
    return image;
}

inline QColor pixel(const QImage &image, int x, int y) { return QColor(image.pixel(x, y)); }

// How many pixels of the image have exactly this colour.
inline int countColour(const QImage &image, const QColor &colour, QRect area = {})
{
    if (area.isNull())
        area = image.rect();
    area &= image.rect();
    const QRgb wanted = colour.rgb();
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixel(x, y) == wanted)
                ++count;
    return count;
}

// How text of colour fg drawn on bg shows in an area: every pixel that is not the
// background should be a blend of the two (antialiased edges), and the strongest ones
// close to the text colour itself.
struct TextSeen {
    int pixels = 0;          // pixels that differ from the background
    double strongest = 0;    // the largest share of the text colour in any pixel, 0 to 1
    double worstOffLine = 0; // the largest distance of a pixel from the bg-to-fg blend line
};

inline TextSeen textSeen(const QImage &image, const QColor &bg, const QColor &fg, QRect area = {})
{
    if (area.isNull())
        area = image.rect();
    area &= image.rect();
    TextSeen seen;
    const double f[3] = {double(fg.red() - bg.red()), double(fg.green() - bg.green()), double(fg.blue() - bg.blue())};
    const double ff = f[0] * f[0] + f[1] * f[1] + f[2] * f[2];
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor p(image.pixel(x, y));
            if (p.rgb() == bg.rgb())
                continue;
            const double d[3]
                = {double(p.red() - bg.red()), double(p.green() - bg.green()), double(p.blue() - bg.blue())};
            const double share = ff > 0 ? (d[0] * f[0] + d[1] * f[1] + d[2] * f[2]) / ff : 0;
            double off = 0;
            for (int i = 0; i < 3; ++i)
                off += (d[i] - share * f[i]) * (d[i] - share * f[i]);
            ++seen.pixels;
            seen.strongest = std::max(seen.strongest, share);
            seen.worstOffLine = std::max(seen.worstOffLine, std::sqrt(off));
        }
    return seen;
}

// The background of the window's controls that keep the palette's colours.
inline QColor defaultWindowColour() { return QApplication::palette().color(QPalette::Window); }

inline QLabel *labelWithText(QWidget *master, const QString &text)
{
    for (QLabel *candidate : master->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
        if (candidate->text() == text)
            return candidate;
    return nullptr;
}

inline QPushButton *buttonWithText(QWidget *master, const QString &text)
{
    for (QPushButton *candidate : master->findChildren<QPushButton *>(Qt::FindDirectChildrenOnly))
        if (candidate->text() == text)
            return candidate;
    return nullptr;
}

// The window's controls, by what they are, in the order they are made: from the bottom
// of the window's stack to the top, since a later control lies above an earlier one where
// they overlap.
enum class Control {
    // The search row.
    SearchLabel,
    ModifyButton,
    SearchButton,
    ClearSearchButton,
    ClearInsertButton,
    ShowPasswordButton,
    SearchBox,
    // The insert row.
    UsernameLabel,
    UsernameBox,
    PasswordLabel,
    PasswordBox,
    RemarkLabel,
    RemarkBox,
    InsertButton,
    // The side buttons.
    AllDataButton,
    CopyPasswordButton,
    DeleteButton,
    AboutButton,
    // The frames of the records list and of the console, and the labels round them.
    ListFrame,
    ConsoleFrame,
    ConsoleHeading,
    VelmoriLabel,
    DesignerLabel,
    // The badge and the two copy buttons on it.
    Badge,
    CopyUsernameButton,
    CopyRemarkButton,
    // Not made on their own but inside their frames: the records list and the console pane.
    RecordsList,
    Console,
};
// The controls made on the window itself, in the order they are made.
inline constexpr int kControlCount = int(Control::CopyRemarkButton) + 1;

// A control found as the user knows it: a label or button by its caption, an entry or a
// frame through the controller's handle.
inline QWidget *control(AppHarness &h, Control which)
{
    QWidget *master = &h.window();
    APP &app = h.app();
    switch (which) {
    case Control::SearchLabel:
        return labelWithText(master, u8("数据框"));
    case Control::ModifyButton:
        return buttonWithText(master, u8("修改"));
    case Control::SearchButton:
        return buttonWithText(master, u8("搜索"));
    case Control::ClearSearchButton:
        return buttonWithText(master, u8("删除搜索框"));
    case Control::ClearInsertButton:
        return buttonWithText(master, u8("删除插入框"));
    case Control::ShowPasswordButton:
        return buttonWithText(master, u8("显示密码"));
    case Control::SearchBox:
        return app.e;
    case Control::UsernameLabel:
        return labelWithText(master, u8("用户名"));
    case Control::UsernameBox:
        return app.username;
    case Control::PasswordLabel:
        return labelWithText(master, u8("密码"));
    case Control::PasswordBox:
        return app.password;
    case Control::RemarkLabel:
        return labelWithText(master, u8("注释"));
    case Control::RemarkBox:
        return app.inf;
    case Control::InsertButton:
        return buttonWithText(master, u8("插入数据"));
    case Control::AllDataButton:
        return buttonWithText(master, u8("所有数据"));
    case Control::CopyPasswordButton:
        return buttonWithText(master, u8("复制密码"));
    case Control::DeleteButton:
        return buttonWithText(master, u8("删除数据"));
    case Control::AboutButton:
        return buttonWithText(master, u8("关于软件"));
    case Control::ListFrame:
        return app.tree ? app.tree->parentWidget() : nullptr;
    case Control::ConsoleFrame:
        return app.text ? app.text->parentWidget() : nullptr;
    case Control::ConsoleHeading:
        return labelWithText(master, u8("终端"));
    case Control::VelmoriLabel:
        return labelWithText(master, u8("Velmori"));
    case Control::DesignerLabel:
        return labelWithText(master, u8("Designed By Tovan"));
    case Control::Badge:
        return master->findChild<BadgeCanvas *>();
    case Control::CopyUsernameButton:
        return buttonWithText(master, u8("复制用户名"));
    case Control::CopyRemarkButton:
        return buttonWithText(master, u8("复制用户信息"));
    case Control::RecordsList:
        return app.tree;
    case Control::Console:
        return app.text;
    }
    return nullptr;
}

} // namespace quillock::testing

Q_DECLARE_METATYPE(quillock::testing::Control)
