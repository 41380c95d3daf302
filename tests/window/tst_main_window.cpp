// The main window as the user sees it: the window itself, its 26 controls (the search row,
// the insert row, the side buttons, the records list, the console, the labels and the badge
// with its copy buttons) with their places, texts, colours, reliefs and fonts, the focus
// rings, the masked password box, the records list, the console frame, the badge, the
// greeting banner and the background picture.

#include "window_test_support.h"

#include "store/error.h"
#include "window/background.h"
#include "window/focus_ring.h"
#include "window/main_window.h"
#include "window/records_view.h"

#include <QBuffer>
#include <QFile>
#include <QFrame>
#include <QHeaderView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTemporaryDir>
#include <QTest>

using namespace quillock;
using namespace quillock::testing;

namespace {

// Stands in the width and height columns of controls_data for "whatever the control asks for":
// controls() replaces it with that side of the control's sizeHint(). A real size is never
// negative, so -1 cannot be mistaken for one.
constexpr int kNatural = -1;

// The widget's rectangle in master's coordinates. mapTo() adds up the offsets through every parent
// in between, so it also serves for deeply nested widgets such as a scrollbar inside the list;
// master must be an ancestor of widget.
QRect rectInWindow(QWidget *widget, QWidget *master)
{
    return QRect(widget->mapTo(master, QPoint(0, 0)), widget->size());
}

// The direct child of the window that holds this widget.
QWidget *topControl(QWidget *widget, QWidget *master)
{
    // Climbs one parent at a time until the parent is master. A null start, master itself or a
    // widget from elsewhere runs off the top and gives nullptr, so a caller comparing the result
    // fails instead of crashing.
    while (widget && widget->parentWidget() != master)
        widget = widget->parentWidget();
    return widget;
}

// Turns a colour from the test tables into a QColor. The three "default" names are looked up when
// the test runs, because they depend on the platform's palette and cannot be written as fixed
// values; other names go straight to QColor, which takes both "red" and "#edd1d8".
QColor colourNamed(const QString &name)
{
    if (name == QLatin1String("default"))
        return defaultWindowColour();
    if (name == QLatin1String("default-text"))
        return QApplication::palette().color(QPalette::WindowText);
    if (name == QLatin1String("default-base"))
        return QApplication::palette().color(QPalette::Base);
    return QColor(name);
}

// A store of three records as one JSON array; the adjacent raw strings join into a single literal.
// The list tests count on there being exactly three, so that rows 0, 1 and 2 exist to be clicked.
QByteArray threeRecords()
{
    return R"([{"keys": 1, "username": "alice", "password": 2, "inf": "one"}, )"
           R"({"keys": 3, "username": "bob", "password": 4, "inf": "two"}, )"
           R"({"keys": 5, "username": "carol", "password": 6, "inf": "three"}])";
}

} // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data fills the table
// for the slot of the same name, which then runs once per row. Tests of the running application
// build their own AppHarness, so typed text, focus and store contents do not carry over from one
// row to the next.
class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    // The window.
    void windowIsFixedAt920x380();
    void windowTitle();
    void windowIsTranslucentToolOnTop();

    // Every control.
    void controls_data();
    void controls();
    void controlsAreMadeBottomUp();
    void colours_data();
    void colours();
    void reliefs_data();
    void reliefs();
    void fonts_data();
    void fonts();
    void laterControlsLieAbove_data();
    void laterControlsLieAbove();
    void velmoriLabelCoversTheListsBottomEdge();
    void onlyTheTwelveButtonsStartActions();

    // The entries.
    void focusRings_data();
    void focusRings();
    void passwordBoxShowsStars();

    // The records list.
    void recordsListColumns();
    void recordsListSelectsSeveralRows();
    void recordsListScrollbar();
    void longCellIsClippedNotElided();

    // The console frame, the badge and the banner.
    void consoleFrame();
    void badgeDrawing_data();
    void badgeDrawing();
    void greetingBanner();

    // The background.
    void getImageScalesExactly_data();
    void getImageScalesExactly();
    void getImageFailures_data();
    void getImageFailures();
    void canvasIsPinkWithThePictureCentred();
};

// ---------------------------------------------------------------- the window

void TestMainWindow::windowIsFixedAt920x380()
{
    AppHarness h;
    MainWindow &w = h.window();
    QCOMPARE(w.size(), QSize(920, 380));
    QCOMPARE(w.minimumSize(), QSize(920, 380));
    QCOMPARE(w.maximumSize(), QSize(920, 380));
    QCOMPARE(w.frameGeometry().topLeft(), QPoint(200, 200));
    // A resize the user or the desktop asks for does not change it.
    w.resize(1000, 500);
    // Equal minimum and maximum sizes are what hold the window: QWidget::resize() clamps 1000x500
    // to these bounds, so the size comes back as 920x380.
    QCOMPARE(w.size(), QSize(920, 380));
}

// The title is read from the widget and again from its window handle, since the handle carries
// what the platform window was given. The run of 83 spaces is part of the expected text, so a
// trimmed or collapsed title fails.
void TestMainWindow::windowTitle()
{
    AppHarness h;
    const QString expected
        = u8("Quillock") + QString(83, QLatin1Char(' ')) + u8("Velmori论坛：") + u8("https://velmori.example");
    QCOMPARE(h.window().windowTitle(), expected);
    QCOMPARE(h.window().windowHandle()->title(), expected);
}

void TestMainWindow::windowIsTranslucentToolOnTop()
{
    AppHarness h;
    MainWindow &w = h.window();
    // The widget keeps the opacity in 255 steps: 0.86 is the step nearest to it.
    QVERIFY(qAbs(w.windowOpacity() - 0.86) < 0.5 / 255);
    // The same half-step tolerance on the platform window: neighbouring steps are 1/255 apart, so
    // being less than 0.5/255 away allows only the nearest one.
    QVERIFY(qAbs(w.windowHandle()->opacity() - 0.86) < 0.5 / 255);
    // The mask strips the hints and leaves the window type. The type is compared whole because
    // Qt::Tool is made of several bits that other types share, so testing single bits could accept
    // a different type.
    QCOMPARE(w.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    QVERIFY(w.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(w.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(w.windowHandle()->type(), Qt::Tool);
}

// ---------------------------------------------------------------- every control

void TestMainWindow::controls_data()
{
    QTest::addColumn<Control>("which");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");

    // Adds one table row. Captions go through u8() because they hold Chinese text, while the kind
    // is plain ASCII; the numbers are the place in the window followed by the size, where either
    // side may be kNatural.
    const auto row
        = [](const char *what, Control which, const char *kind, const char *text, int x, int y, int width, int height) {
              QTest::newRow(what) << which << QString::fromLatin1(kind) << u8(text) << x << y << width << height;
          };
    // The search row.
    row("label 数据框", Control::SearchLabel, "label", "数据框", 10, 22, 60, kNatural);
    row("button 修改", Control::ModifyButton, "button", "修改", 410, 15, 80, 40);
    row("button 搜索", Control::SearchButton, "button", "搜索", 300, 15, 90, 40);
    row("button 删除搜索框", Control::ClearSearchButton, "button", "删除搜索框", 510, 15, kNatural, 40);
    row("button 删除插入框", Control::ClearInsertButton, "button", "删除插入框", 610, 15, kNatural, 40);
    row("button 显示密码", Control::ShowPasswordButton, "button", "显示密码", 710, 15, kNatural, 40);
    row("search box", Control::SearchBox, "entry", "", 70, 10, 220, 50);
    // The insert row.
    row("label 用户名", Control::UsernameLabel, "label", "用户名", 10, 80, 60, kNatural);
    row("username box", Control::UsernameBox, "entry", "", 70, 75, 150, 30);
    row("label 密码", Control::PasswordLabel, "label", "密码", 230, 80, 60, kNatural);
    row("password box", Control::PasswordBox, "entry", "", 290, 75, 150, 30);
    row("label 注释", Control::RemarkLabel, "label", "注释", 450, 80, 40, kNatural);
    row("remark box", Control::RemarkBox, "entry", "", 500, 75, 200, 30);
    row("button 插入数据", Control::InsertButton, "button", "插入数据", 718, 73, kNatural, 35);
    // The side buttons.
    row("button 所有数据", Control::AllDataButton, "button", "所有数据", 565, 130, kNatural, 40);
    row("button 复制密码", Control::CopyPasswordButton, "button", "复制密码", 565, 190, kNatural, 40);
    row("button 删除数据", Control::DeleteButton, "button", "删除数据", 565, 250, kNatural, 40);
    row("button 关于软件", Control::AboutButton, "button", "关于软件", 565, 310, kNatural, 40);
    // The records list, the console and the labels round them.
    row("list frame", Control::ListFrame, "frame", "", 20, 120, 540, 250);
    row("console frame", Control::ConsoleFrame, "frame", "", 650, 150, 270, 200);
    row("label 终端", Control::ConsoleHeading, "label", "终端", 650, 130, 251, kNatural);
    row("label Velmori", Control::VelmoriLabel, "label", "Velmori", 460, 355, kNatural, kNatural);
    row("label Designed By Tovan", Control::DesignerLabel, "label", "Designed By Tovan", 730, 355, kNatural, kNatural);
    // The badge and its copy buttons.
    row("badge", Control::Badge, "badge", "", 780, 0, 140, 130);
    row("button 复制用户名", Control::CopyUsernameButton, "button", "复制用户名", 810, 20, 90, 32);
    row("button 复制用户信息", Control::CopyRemarkButton, "button", "复制用户信息", 810, 80, 90, 32);
}

// Checks one control's existence, visibility, place, size, class and starting text. The kinds
// "frame" and "badge" have no branch of their own below, so for them the test ends with the
// geometry.
void TestMainWindow::controls()
{
    QFETCH(Control, which);
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, width);
    QFETCH(int, height);

    AppHarness h;
    QWidget *c = control(h, which);
    QVERIFY2(c, "the control is missing");
    QVERIFY(c->isVisible());
    // Applies the style and its font before the size hint is read; a hint taken earlier could
    // differ from the one the finished control reports.
    c->ensurePolished();
    const QSize natural = c->sizeHint();
    // Each side is settled on its own. The row 60 by kNatural expects a width of 60 and the hinted
    // height, while the label Velmori, with kNatural twice, expects the whole hint.
    const QSize expectedSize(width == kNatural ? natural.width() : width,
                             height == kNatural ? natural.height() : height);
    QCOMPARE(rectInWindow(c, &h.window()), QRect(QPoint(x, y), expectedSize));

    // The cast is verified first because QVERIFY leaves the test on failure, so the static_cast
    // after it is reached only with an object of the right class.
    if (kind == QLatin1String("label")) {
        QVERIFY(qobject_cast<QLabel *>(c));
        QCOMPARE(static_cast<QLabel *>(c)->text(), text);
    } else if (kind == QLatin1String("button")) {
        QVERIFY(qobject_cast<QPushButton *>(c));
        QCOMPARE(static_cast<QPushButton *>(c)->text(), text);
    } else if (kind == QLatin1String("entry")) {
        QVERIFY(qobject_cast<QLineEdit *>(c));
        // Entries must start empty, whatever the text column says.
        QCOMPARE(static_cast<QLineEdit *>(c)->text(), QString());
    }
}

// Later controls lie above earlier ones: the window's children, in the order they were
// made, are the controls from the bottom of the stack to the top, with the ring round the
// focused control above them all.
void TestMainWindow::controlsAreMadeBottomUp()
{
    AppHarness h;
    QList<QWidget *> created;
    // children() lists direct children only, in the order that also decides stacking: raise() and
    // lower() move a widget within this same list. Children that are not widgets fail the cast and
    // are skipped, and the canvas and the ring are left out because they are no controls.
    for (QObject *child : h.window().children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        if (widget && !qobject_cast<BackgroundCanvas *>(widget) && !qobject_cast<FocusRing *>(widget))
            created << widget;
    }
    const auto *ring = h.window().findChild<FocusRing *>();
    QVERIFY(ring);
    // The ring's index must be beyond the last control's. findChild() also searches deeper levels,
    // but a ring that is not a direct child has index -1 here and fails.
    QVERIFY(h.window().children().indexOf(ring) > h.window().children().indexOf(created.last()));
    QList<QWidget *> bottomUp;
    // The numeric values of Control, from 0 to kControlCount - 1, are the expected stacking order.
    // A new control therefore needs its enum value at the position where it is created, not just
    // anywhere in the list.
    for (int which = 0; which < kControlCount; ++which)
        bottomUp << control(h, Control(which));
    QCOMPARE(created, bottomUp);
    // The background canvas lies below every control.
    QCOMPARE(qobject_cast<BackgroundCanvas *>(h.window().children().value(0)) != nullptr, true);
}

void TestMainWindow::colours_data()
{
    QTest::addColumn<Control>("which");
    QTest::addColumn<QPoint>("backgroundAt"); // a point of the control where no text is drawn
    QTest::addColumn<QString>("background");
    QTest::addColumn<QString>("foreground");
    QTest::addColumn<int>("inset");     // the control's own border, left out when reading its text
    QTest::addColumn<QString>("typed"); // text typed into an entry first, to see its colour

    const QPoint corner(3, 3);
    // Adds one table row. Leaving out typed means nothing is typed before the picture is taken,
    // which suits controls that show a caption of their own.
    const auto row = [](const char *what, Control which, QPoint at, const char *background, const char *foreground,
                        int inset, const char *typed = "") {
        QTest::newRow(what) << which << at << QString::fromLatin1(background) << QString::fromLatin1(foreground)
                            << inset << u8(typed);
    };
    row("数据框", Control::SearchLabel, corner, "default", "default-text", 0);
    row("修改", Control::ModifyButton, QPoint(4, 4), "#edd1d8", "red", 0);
    row("搜索", Control::SearchButton, QPoint(4, 4), "#edd1d8", "#801dae", 0);
    row("删除搜索框", Control::ClearSearchButton, QPoint(4, 4), "#edd1d8", "red", 0);
    row("删除插入框", Control::ClearInsertButton, QPoint(4, 4), "#edd1d8", "red", 0);
    row("显示密码", Control::ShowPasswordButton, QPoint(4, 4), "#edd1d8", "#801dae", 0);
    // The typed text starts at the left, so the background is read near the right end: x 210 in a
    // box 220 wide. The inset of 1 keeps the box's edge, which has a colour of its own, out of the
    // text reading.
    row("search box", Control::SearchBox, QPoint(210, 25), "default-base", "red", 1, "搜索国WWW");
    row("用户名", Control::UsernameLabel, corner, "default", "default-text", 0);
    row("username box", Control::UsernameBox, QPoint(140, 15), "#999999", "yellow", 1, "用户国WWW");
    row("密码", Control::PasswordLabel, corner, "default", "default-text", 0);
    row("password box", Control::PasswordBox, QPoint(140, 15), "#999999", "red", 1, "secret!!");
    row("注释", Control::RemarkLabel, corner, "default", "default-text", 0);
    row("remark box", Control::RemarkBox, QPoint(190, 15), "#999999", "blue", 1, "注释国WWW");
    // From here on the raised buttons use an inset of 2, so that their light and dark edges are
    // not taken for badly coloured text. The point (4, 4) lies inside that border and clear of the
    // caption.
    row("插入数据", Control::InsertButton, QPoint(4, 4), "#ef7a82", "white", 2);
    row("所有数据", Control::AllDataButton, QPoint(4, 4), "#b0a4e3", "yellow", 2);
    row("复制密码", Control::CopyPasswordButton, QPoint(4, 4), "#b0a4e3", "yellow", 2);
    row("删除数据", Control::DeleteButton, QPoint(4, 4), "#b0a4e3", "yellow", 2);
    row("关于软件", Control::AboutButton, QPoint(4, 4), "#b0a4e3", "yellow", 2);
    row("console pane", Control::ConsoleFrame, QPoint(200, 4), "#ab808a", "blue", 0);
    row("终端", Control::ConsoleHeading, corner, "#ab808a", "red", 0);
    row("Velmori", Control::VelmoriLabel, QPoint(1, 1), "default", "blue", 0);
    row("Designed By Tovan", Control::DesignerLabel, QPoint(1, 1), "default", "#ff5c00", 0);
    // The badge has no text of its own; the empty foreground makes colours() stop after the
    // background check.
    row("badge", Control::Badge, QPoint(10, 30), "#1bd1a5", "", 0);
    row("复制用户名", Control::CopyUsernameButton, QPoint(4, 4), "#b0a4e3", "yellow", 2);
    row("复制用户信息", Control::CopyRemarkButton, QPoint(4, 4), "#b0a4e3", "yellow", 2);
}

// Types the sample text if there is any, takes a picture, compares one background pixel and then
// judges the text by its pixels. Exact text pixels cannot be compared, since antialiasing blends
// them with the background.
void TestMainWindow::colours()
{
    QFETCH(Control, which);
    QFETCH(QPoint, backgroundAt);
    QFETCH(QString, background);
    QFETCH(QString, foreground);
    QFETCH(int, inset);
    QFETCH(QString, typed);

    AppHarness h;
    // The console's colours are the pane's: its text area, without the scrollbar.
    const bool console = which == Control::ConsoleFrame;
    QWidget *c = console ? h.app().text->viewport() : control(h, which);
    QVERIFY(c);
    if (!typed.isEmpty())
        typeText(c, typed);

    // What the window shows where the control lies: a control that is transparent where it
    // should not be shows the pink canvas.
    // (The console heading lies over the pane's top: the pane is read on its own.)
    const QImage seen = console ? picture(c) : picture(&h.window()).copy(rectInWindow(c, &h.window()));
    // A help for looking into failures: with this environment variable set, each row leaves its
    // picture behind, numbered by the control.
    if (qEnvironmentVariableIsSet("QUILLOCK_SAVE_GRABS"))
        seen.save(QStringLiteral("/tmp/grab_%1.png").arg(int(which)));
    const QColor bg = colourNamed(background);
    // Comparing name() compares only the "#rrggbb" text, so alpha and the internal form of the two
    // QColor values play no part.
    QCOMPARE(pixel(seen, backgroundAt.x(), backgroundAt.y()).name(), bg.name());
    if (foreground.isEmpty())
        return;
    // The text is drawn in the text colour over the background: its pixels are blends of
    // the two, the strongest nearly the text colour itself.
    const TextSeen text
        = textSeen(seen, bg, colourNamed(foreground), seen.rect().adjusted(inset, inset, -inset, -inset));
    // Kept in a named variable because the checks below pass constData(), a pointer that is good
    // only while the byte array lives.
    const QByteArray what = QStringLiteral("%1 pixels, strongest %2, off the blend by %3")
                                .arg(text.pixels)
                                .arg(text.strongest)
                                .arg(text.worstOffLine)
                                .toUtf8();
    // The three limits catch different faults: too few pixels means that no text was drawn, a weak
    // strongest pixel means that the text never comes near its colour, and a large distance from
    // the blend means that some other colour is mixed in.
    QVERIFY2(text.pixels > 10, what.constData());
    QVERIFY2(text.strongest > 0.7, what.constData());
    QVERIFY2(text.worstOffLine < 24, what.constData());
}

// The five buttons of the search row are flat and the other seven are raised, which makes the
// twelve that onlyTheTwelveButtonsStartActions counts.
void TestMainWindow::reliefs_data()
{
    QTest::addColumn<Control>("which");
    QTest::addColumn<bool>("flat");
    const auto row = [](const char *caption, Control which, bool flat) { QTest::newRow(caption) << which << flat; };
    row("修改", Control::ModifyButton, true);
    row("搜索", Control::SearchButton, true);
    row("删除搜索框", Control::ClearSearchButton, true);
    row("删除插入框", Control::ClearInsertButton, true);
    row("显示密码", Control::ShowPasswordButton, true);
    row("插入数据", Control::InsertButton, false);
    row("所有数据", Control::AllDataButton, false);
    row("复制密码", Control::CopyPasswordButton, false);
    row("删除数据", Control::DeleteButton, false);
    row("关于软件", Control::AboutButton, false);
    row("复制用户名", Control::CopyUsernameButton, false);
    row("复制用户信息", Control::CopyRemarkButton, false);
}

// Reads the relief from five pixels: the fill at (4, 4) and the middle of each edge. The middles
// are used because light and dark sides meet at the corners, where a pixel could belong to either.
void TestMainWindow::reliefs()
{
    QFETCH(Control, which);
    QFETCH(bool, flat);

    AppHarness h;
    QWidget *c = control(h, which);
    QVERIFY(c);
    const QImage seen = picture(c);
    if (qEnvironmentVariableIsSet("QUILLOCK_SAVE_GRABS"))
        seen.save(QStringLiteral("/tmp/relief_%1.png").arg(int(which)));
    const QColor fill = pixel(seen, 4, 4);
    const QColor left = pixel(seen, 0, c->height() / 2);
    const QColor top = pixel(seen, c->width() / 2, 0);
    const QColor right = pixel(seen, c->width() - 1, c->height() / 2);
    const QColor bottom = pixel(seen, c->width() / 2, c->height() - 1);
    if (flat) {
        // A flat button has no edge at all, so the outermost pixels must equal the fill exactly.
        QCOMPARE(left, fill);
        QCOMPARE(top, fill);
        QCOMPARE(right, fill);
        QCOMPARE(bottom, fill);
    } else {
        // Raised: lit from the top left, shaded at the bottom right.
        QVERIFY(left.lightness() > fill.lightness());
        // Only lighter or darker than the fill is asked for, not exact shades, so the test holds
        // for any style that draws a raised edge.
        QVERIFY(top.lightness() > fill.lightness());
        QVERIFY(right.lightness() < fill.lightness());
        QVERIFY(bottom.lightness() < fill.lightness());
        // And it looks pressed while the mouse button is down.
        QTest::mousePress(c, Qt::LeftButton);
        // The picture has to be taken between press and release, while the button is still down.
        const QImage pressed = picture(c);
        QTest::mouseRelease(c, Qt::LeftButton, {}, QPoint(-5, -5)); // released outside: no action
        // The left edge, lighter than the fill when the button is up, must now be darker than it.
        // The fill compared with is the one read before the press.
        QVERIFY(pixel(pressed, 0, c->height() / 2).lightness() < fill.lightness());
    }
}

void TestMainWindow::fonts_data()
{
    QTest::addColumn<Control>("which");
    QTest::addColumn<QString>("family"); // empty: the default font
    QTest::addColumn<int>("points");
    QTest::addColumn<bool>("bold");
    // Adds one table row. With an empty family the size and weight are not looked at, so those
    // rows simply carry 0 and false.
    const auto row = [](const char *what, Control which, const char *family, int points, bool bold) {
        QTest::newRow(what) << which << u8(family) << points << bold;
    };
    row("数据框", Control::SearchLabel, "", 0, false);
    row("修改", Control::ModifyButton, "黑体", 10, true);
    row("搜索", Control::SearchButton, "宋体", 10, true);
    row("删除搜索框", Control::ClearSearchButton, "黑体", 10, false);
    row("删除插入框", Control::ClearInsertButton, "黑体", 10, false);
    row("显示密码", Control::ShowPasswordButton, "monospace", 10, true);
    row("search box", Control::SearchBox, "", 0, false);
    row("用户名", Control::UsernameLabel, "", 0, false);
    row("插入数据", Control::InsertButton, "", 0, false);
    row("所有数据", Control::AllDataButton, "黑体", 11, false);
    row("复制密码", Control::CopyPasswordButton, "黑体", 11, false);
    row("删除数据", Control::DeleteButton, "黑体", 11, false);
    row("关于软件", Control::AboutButton, "黑体", 11, false);
    row("终端", Control::ConsoleHeading, "黑体", 16, true);
    row("Velmori", Control::VelmoriLabel, "黑体", 10, true);
    row("Designed By Tovan", Control::DesignerLabel, "黑体", 10, true);
    row("复制用户名", Control::CopyUsernameButton, "黑体", 10, false);
    row("复制用户信息", Control::CopyRemarkButton, "黑体", 10, false);
}

// Compares the font that was asked for, not the one finally drawn with, so the result does not
// depend on which fonts are installed.
void TestMainWindow::fonts()
{
    QFETCH(Control, which);
    QFETCH(QString, family);
    QFETCH(int, points);
    QFETCH(bool, bold);

    AppHarness h;
    QWidget *c = control(h, which);
    QVERIFY(c);
    const QFont font = c->font();
    if (family.isEmpty()) {
        // QApplication::font(c) is the default for this class of widget, which may differ from the
        // application's general font. Such a control must not have been given any font of its own.
        QCOMPARE(font, QApplication::font(c));
        return;
    }
    // value(0) gives an empty string for an empty list, so a font without families fails the
    // comparison instead of reading out of bounds.
    QCOMPARE(font.families().value(0), family);
    // pointSize() is -1 for a font set in pixels, so this also requires that the size was given in
    // points.
    QCOMPARE(font.pointSize(), points);
    QCOMPARE(font.bold(), bold);
    // Where the family is not installed, a CJK font stands in, so the captions show.
    if (family != QLatin1String("monospace"))
        QVERIFY(font.families().size() > 1);
}

// Points where controls overlap, or where one shows between others. The badge covers x 780 to 919
// and y 0 to 129; its copy buttons cover x 810 to 899, at y 20 to 51 and y 80 to 111. So (850, 36)
// and (850, 96) hit a button, while (790, 65) hits the badge itself.
void TestMainWindow::laterControlsLieAbove_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<Control>("which");
    // The console frame starts at y 150 and the heading at y 130, so y 151 lies in both as long as
    // the heading's natural height is at least 22 pixels. The heading wins because it is made
    // later.
    QTest::newRow("console heading over the console frame's top edge") << QPoint(660, 151) << Control::ConsoleHeading;
    QTest::newRow("copy username button on the badge") << QPoint(850, 36) << Control::CopyUsernameButton;
    QTest::newRow("copy remark button on the badge") << QPoint(850, 96) << Control::CopyRemarkButton;
    QTest::newRow("badge between the buttons") << QPoint(790, 65) << Control::Badge;
    QTest::newRow("list frame") << QPoint(100, 200) << Control::ListFrame;
    QTest::newRow("console frame") << QPoint(700, 250) << Control::ConsoleFrame;
}

void TestMainWindow::laterControlsLieAbove()
{
    QFETCH(QPoint, point);
    QFETCH(Control, which);
    AppHarness h;
    QWidget *expected = control(h, which);
    QVERIFY(expected);
    // childAt() returns the deepest widget at the point, for example the viewport of the list
    // inside its frame, so the result is first traced up to the control that holds it.
    QCOMPARE(topControl(h.window().childAt(point), &h.window()), expected);
}

// The label starts at y 355. The list frame covers y 120 to 369, as QRect::bottom() is top +
// height - 1, so the label must be at least 15 pixels high to reach the frame's last row.
void TestMainWindow::velmoriLabelCoversTheListsBottomEdge()
{
    AppHarness h;
    QWidget *velmori = control(h, Control::VelmoriLabel);
    QWidget *list = control(h, Control::ListFrame);
    const QRect label = rectInWindow(velmori, &h.window());
    const QRect frame = rectInWindow(list, &h.window());
    QVERIFY(label.intersects(frame));
    QVERIFY(label.bottom() >= frame.bottom());
    QCOMPARE(topControl(h.window().childAt(label.left() + 1, frame.bottom()), &h.window()), velmori);

    // On the screen the list's bottom edge is hidden where the label lies: that row of
    // pixels shows the label's background, not the list's border.
    const QImage seen = picture(&h.window());
    // Samples the list's border in the same row, ten pixels to the left of the label, where
    // nothing hides it.
    const QColor border = pixel(seen, label.left() - 10, frame.bottom());
    // Without this guard the counts below would prove nothing: if the border had the window's
    // colour, a hidden border and a visible one would look alike.
    QVERIFY(border != defaultWindowColour());
    // A strip one pixel high, as wide as the label, along the frame's last row.
    const QRect underLabel(label.left(), frame.bottom(), label.width(), 1);
    QCOMPARE(countColour(seen, border, underLabel), 0);
    // More than half is enough, because strokes of the caption may reach into this row.
    QVERIFY(countColour(seen, defaultWindowColour(), underLabel) > label.width() / 2);
}

// Counts the buttons, then tries the usual ways of starting something by accident and looks for
// traces in the console, the message boxes, the store file and the search box.
void TestMainWindow::onlyTheTwelveButtonsStartActions()
{
    AppHarness h;
    QCOMPARE(h.window().findChildren<QPushButton *>().size(), 12);
    h.writeStore(threeRecords());
    // Fills the list so that there are rows to click. The console mark and the copy of the store
    // are taken only afterwards, so that what this press itself causes is not counted.
    h.press("所有数据");
    h.markConsole();
    const QByteArray store = h.storeBytes();

    // Return in a box, a double click or a new selection in the list start nothing.
    h.setSearchText(u8("alice"));
    // All the boxes are filled so that a search or an insert started by mistake would have
    // something to work with and would leave a trace.
    h.fillInsertBoxes(u8("new"), u8("secret!"), u8("r"));
    for (QLineEdit *box : {h.app().e, h.app().username, h.app().password, h.app().inf}) {
        // Key_Return is the main key and Key_Enter the one on the number pad; Qt reports them as
        // different keys, so both are tried.
        QTest::keyClick(box, Qt::Key_Return);
        QTest::keyClick(box, Qt::Key_Enter);
    }
    RecordsView *tree = h.app().tree;
    // visualRect() is in the viewport's coordinates, which is why the clicks below go to
    // viewport() and not to the list itself.
    const QPoint row = tree->visualRect(tree->model()->index(1, 0)).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, row);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, row);
    QTest::keyClick(tree, Qt::Key_Return);
    QTest::keyClick(tree, Qt::Key_Down);

    QCOMPARE(h.consoleSinceMark(), QString());
    QVERIFY(h.boxes().shown.empty());
    QCOMPARE(h.storeBytes(), store);
    // The search text is checked too, since an action might clear or replace it without writing to
    // the console.
    QCOMPARE(h.app().e->text(), u8("alice"));
}

// ---------------------------------------------------------------- the entries

void TestMainWindow::focusRings_data()
{
    QTest::addColumn<Control>("which");
    QTest::addColumn<QString>("ring");
    QTest::newRow("search box") << Control::SearchBox << "red";
    QTest::newRow("username box") << Control::UsernameBox << "blue";
    QTest::newRow("password box") << Control::PasswordBox << "red";
    QTest::newRow("remark box") << Control::RemarkBox << "yellow";
}

// Follows one entry through gaining and losing the focus, and checks the other three on the way,
// so that two rings are never coloured at once.
void TestMainWindow::focusRings()
{
    QFETCH(Control, which);
    QFETCH(QString, ring);

    AppHarness h;
    // Qt gives keyboard focus only within the active window, so without activation hasFocus()
    // would stay false and the waits below would run out.
    h.window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&h.window()));
    const Control entries[] = {Control::SearchBox, Control::UsernameBox, Control::PasswordBox, Control::RemarkBox};

    // Reads the outermost pixel in the middle of the left, right, top and bottom edge, in that
    // order. All four are compared, so a ring that is open on one side fails.
    const auto ringColours = [&](QWidget *box) {
        const QImage seen = picture(box);
        const int w = box->width(), hgt = box->height();
        return QList<QColor>{pixel(seen, 0, hgt / 2), pixel(seen, w - 1, hgt / 2), pixel(seen, w / 2, 0),
                             pixel(seen, w / 2, hgt - 1)};
    };

    // Before: the window opens with the focus in the search box, so only its ring is red and
    // every other ring has the window's background colour.
    for (Control other : entries)
        for (const QColor &c : ringColours(control(h, other)))
            QCOMPARE(c.name(), other == Control::SearchBox ? QColor("red").name() : defaultWindowColour().name());

    QWidget *box = control(h, which);
    // In the search box row this click changes nothing, since that box already has the focus; the
    // row still tests that its ring goes out when the username box is clicked.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(10, box->height() / 2));
    // Focus changes arrive through the event loop, so the condition is polled instead of being
    // checked once.
    QTRY_VERIFY(box->hasFocus());
    for (const QColor &c : ringColours(box))
        QCOMPARE(c.name(), QColor(ring).name());
    for (Control other : entries)
        if (other != which)
            for (const QColor &c : ringColours(control(h, other)))
                QCOMPARE(c.name(), defaultWindowColour().name());

    // Another entry takes the focus: this ring goes back to the background colour.
    QWidget *next = control(h, which == Control::SearchBox ? Control::UsernameBox : Control::SearchBox);
    // The next entry is the search box, except when that is the one under test; then it is the
    // username box. A click on the same box would never take the focus away.
    QTest::mouseClick(next, Qt::LeftButton, {}, QPoint(10, next->height() / 2));
    QTRY_VERIFY(next->hasFocus());
    for (const QColor &c : ringColours(box))
        QCOMPARE(c.name(), defaultWindowColour().name());
}

void TestMainWindow::passwordBoxShowsStars()
{
    AppHarness h;
    QLineEdit *box = h.app().password;
    // Eight characters: three letters, two Chinese characters, an exclamation mark and two digits.
    // The mask must show one star for each character, not for each byte.
    typeText(box, u8("abc密码!12"));
    QCOMPARE(box->text(), u8("abc密码!12"));
    QCOMPARE(box->echoMode(), QLineEdit::Password);
    QCOMPARE(box->displayText(), QString(8, QLatin1Char('*')));
    QStyleOptionFrame option;
    option.initFrom(box);
    // The style chooses the mask character and may decide by widget, so it is asked with the box
    // and its own option. 42 is the character code of '*'.
    QCOMPARE(box->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, &option, box), 42);
    // The other boxes show what was typed.
    typeText(h.app().username, u8("abc"));
    QCOMPARE(h.app().username->displayText(), u8("abc"));
}

// ---------------------------------------------------------------- the records list

void TestMainWindow::recordsListColumns()
{
    AppHarness h;
    RecordsView *tree = h.app().tree;
    QAbstractItemModel *model = tree->model();
    QCOMPARE(model->columnCount(), 3);
    QCOMPARE(model->rowCount(), 0); // start-up does not read the store
    const QStringList headings = {u8("用户名"), u8("注释"), u8("密码")};
    // The three widths add up to 540, exactly the width of the list frame.
    const int widths[] = {200, 280, 60};
    for (int column = 0; column < 3; ++column) {
        QCOMPARE(model->headerData(column, Qt::Horizontal).toString(), headings[column]);
        QCOMPARE(tree->header()->sectionSize(column), widths[column]);
        QCOMPARE(tree->columnWidth(column), widths[column]);
        // Only the horizontal centring bit is tested; the vertical alignment is left open.
        QVERIFY(Qt::Alignment(model->headerData(column, Qt::Horizontal, Qt::TextAlignmentRole).toInt())
                & Qt::AlignHCenter);
    }
    QVERIFY(tree->header()->isVisible());
    QCOMPARE(tree->selectionMode(), QAbstractItemView::ExtendedSelection);

    h.writeStore(threeRecords());
    QCOMPARE(h.press("所有数据"), QString());
    // Read through the pointer taken before the press, so the button has to fill the model that is
    // already there, not put a new one in its place.
    QCOMPARE(model->rowCount(), 3);
    for (int column = 0; column < 3; ++column) {
        const QVariant alignment = model->index(1, column).data(Qt::TextAlignmentRole);
        QVERIFY(Qt::Alignment(alignment.toInt()) & Qt::AlignHCenter);
    }
    // Still the same widths once rows are in.
    for (int column = 0; column < 3; ++column)
        QCOMPARE(tree->columnWidth(column), widths[column]);
}

void TestMainWindow::recordsListSelectsSeveralRows()
{
    AppHarness h;
    h.writeStore(threeRecords());
    h.press("所有数据");
    RecordsView *tree = h.app().tree;
    QAbstractItemModel *model = tree->model();
    // Clicks the middle of the row's first cell. An empty modifier set replaces the selection,
    // while Control adds a row or takes it out.
    const auto click = [&](int row, Qt::KeyboardModifiers modifiers) {
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, modifiers, tree->visualRect(model->index(row, 0)).center());
    };
    // selectedRows() gives no promise about order, so the rows are sorted to make the comparison
    // independent of the order of the clicks.
    const auto selectedRows = [&] {
        QList<int> rows;
        for (const QModelIndex &index : tree->selectionModel()->selectedRows())
            rows << index.row();
        std::sort(rows.begin(), rows.end());
        return rows;
    };
    click(0, {});
    QCOMPARE(selectedRows(), QList<int>({0}));
    click(2, Qt::ControlModifier);
    QCOMPARE(selectedRows(), QList<int>({0, 2}));
    click(1, Qt::ControlModifier);
    QCOMPARE(selectedRows(), QList<int>({0, 1, 2}));
    click(0, Qt::ControlModifier); // a second click takes a row out again
    QCOMPARE(selectedRows(), QList<int>({1, 2}));
    // Selecting starts nothing.
    QCOMPARE(h.consoleSinceMark(), u8("原表数据删除完成\n数据写入示完成\n"));
    QVERIFY(h.boxes().shown.empty());
}

// Sixty records are more than a frame 250 pixels high can show, so the scrollbar has to appear and
// have a range to move in.
void TestMainWindow::recordsListScrollbar()
{
    AppHarness h;
    QByteArray store = "[";
    // Every record but the first is preceded by a comma, which keeps the array valid JSON.
    for (int i = 0; i < 60; ++i)
        store += (i ? ", " : "") + QByteArrayLiteral("{\"keys\": 1, \"username\": \"user") + QByteArray::number(i)
            + "\", \"password\": 2, \"inf\": \"r\"}";
    h.writeStore(store + "]");
    h.press("所有数据");
    QCoreApplication::processEvents(); // the list lays its rows out

    RecordsView *tree = h.app().tree;
    QWidget *frame = control(h, Control::ListFrame);
    QCOMPARE(tree->geometry(), QRect(QPoint(0, 0), frame->size())); // the list fills the frame
    QScrollBar *bar = tree->verticalScrollBar();
    QVERIFY(bar->isVisible());
    const QRect barRect = rectInWindow(bar, frame);
    // The frame is 540 wide and right() is the last column inside, at most 539 here; 537 is
    // accepted so that a thin border may lie outside the bar.
    QVERIFY2(barRect.right() >= frame->width() - 3, "the scrollbar lies along the right edge");
    QVERIFY2(barRect.top() <= 3 && barRect.bottom() >= frame->height() - 4, "the scrollbar runs at full height");
    // The bar must start to the right of x 510, which limits its width to less than 30 pixels.
    QVERIFY(barRect.left() > 540 - 30);
    QCOMPARE(tree->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    // The scrollbar scrolls the list, and follows it.
    QCOMPARE(bar->value(), 0);
    QVERIFY(bar->maximum() > 0);
    bar->setValue(bar->maximum());
    // Moving the bar must change which row lies at the top. An empty spot there would give row -1
    // and fail as well.
    QVERIFY(tree->indexAt(QPoint(5, 5)).row() > 0);
    bar->setValue(0);
    QCOMPARE(tree->indexAt(QPoint(5, 5)).row(), 0);
    // The other direction: scrolling the list by code must take the bar along.
    tree->scrollToBottom();
    QCOMPARE(bar->value(), bar->maximum());
}

void TestMainWindow::longCellIsClippedNotElided()
{
    AppHarness h;
    // Fifty digits, far more than a 64-bit integer or a double holds exactly. The comparison of
    // the cell's text below therefore also shows that the number passes from the store to the list
    // without rounding.
    const QByteArray digits = "98765432109876543210987654321098765432109876543210";
    h.writeStore("[{\"keys\": 1, \"username\": \"u\", \"password\": " + digits + ", \"inf\": \"r\"}]");
    h.press("所有数据");
    RecordsView *tree = h.app().tree;
    QCOMPARE(tree->model()->index(0, 2).data().toString(), QString::fromLatin1(digits));
    // The long value must not widen its column, which stays at 60.
    QCOMPARE(tree->visualRect(tree->model()->index(0, 2)).width(), 60);
    // The digits are clipped by the column's edge, never replaced by an ellipsis.
    QCOMPARE(tree->textElideMode(), Qt::ElideNone);
}

// ---------------------------------------------------------------- console frame, badge, banner

void TestMainWindow::consoleFrame()
{
    AppHarness h;
    auto *frame = qobject_cast<QFrame *>(control(h, Control::ConsoleFrame));
    QVERIFY(frame);
    QCOMPARE(frame->frameWidth(), 1); // a 1-pixel border
    QPlainTextEdit *pane = h.app().text;
    QCOMPARE(pane->parentWidget(), frame);
    // contentsRect() is the frame's area without its border, so a pane that covered the border or
    // left a gap would fail.
    QCOMPARE(pane->geometry(), frame->contentsRect()); // the pane takes the whole inside
    QScrollBar *bar = pane->verticalScrollBar();
    QVERIFY(bar->isVisible());
    const QRect barRect = rectInWindow(bar, frame);
    QVERIFY2(barRect.right() >= frame->width() - 3, "the scrollbar lies along the right edge");
    QVERIFY2(barRect.top() <= 3 && barRect.bottom() >= frame->height() - 4, "the scrollbar runs at full height");
    QCOMPARE(pane->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(pane->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QCOMPARE(pane->wordWrapMode(), QTextOption::WrapAnywhere);
    QVERIFY(!pane->isReadOnly()); // the user may type into it

    // The banner is longer than the pane: the scrollbar scrolls it and follows it.
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), 0);
    bar->setValue(bar->maximum());
    // After scrolling to the end, the top left corner of the pane must show a later line than the
    // first, which has block number 0.
    QVERIFY(pane->cursorForPosition(QPoint(2, 2)).blockNumber() > 0);
}

// Points come in pairs, one on a line and one a few pixels inside it, so both the place of each
// line and a limit on its thickness are checked. The middle line, for example, is pink at y 65 and
// must be over by y 61 and y 69, since the badge is 130 high.
void TestMainWindow::badgeDrawing_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<QString>("colour");
    const char *green = "#1bd1a5", *pink = "#ffc0cb";
    QTest::newRow("left edge line") << QPoint(2, 40) << pink;
    QTest::newRow("inside the left edge") << QPoint(6, 40) << green;
    QTest::newRow("right edge line") << QPoint(137, 40) << pink;
    QTest::newRow("inside the right edge") << QPoint(133, 40) << green;
    QTest::newRow("top edge line") << QPoint(70, 1) << pink;
    QTest::newRow("inside the top edge") << QPoint(70, 6) << green;
    QTest::newRow("bottom edge line") << QPoint(70, 128) << pink;
    QTest::newRow("inside the bottom edge") << QPoint(70, 123) << green;
    QTest::newRow("middle line") << QPoint(70, 65) << pink;
    QTest::newRow("above the middle line") << QPoint(70, 61) << green;
    QTest::newRow("below the middle line") << QPoint(70, 69) << green;
    QTest::newRow("upper half") << QPoint(20, 30) << green;
    QTest::newRow("lower half") << QPoint(20, 100) << green;
}

void TestMainWindow::badgeDrawing()
{
    QFETCH(QPoint, point);
    QFETCH(QString, colour);
    AppHarness h;
    QWidget *badge = control(h, Control::Badge);
    QVERIFY(badge);
    QCOMPARE(badge->size(), QSize(140, 130));
    QCOMPARE(pixel(picture(badge), point.x(), point.y()).name(), colour);
}

// Checks the banner's shape: the number of lines, the indents, the lengths and the kind of
// characters. The verses themselves are not written out, so their wording can change as long as
// the layout stays.
void TestMainWindow::greetingBanner()
{
    AppHarness h;
    const QString banner = h.console();
    QVERIFY(banner.endsWith(QLatin1Char('\n')));
    // The final line break is cut off first; otherwise split() would add an empty piece after it
    // and give 16 lines instead of 15.
    const QStringList lines = banner.chopped(1).split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 15);

    // True if every character lies between U+4E00 and U+9FFF, the basic block of Chinese
    // characters; punctuation and Latin letters fail. Empty text is refused separately, because
    // all_of() is true for an empty range.
    const auto isChinese = [](const QString &text) {
        return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
            return c.unicode() >= 0x4e00 && c.unicode() <= 0x9fff;
        });
    };
    // Counts ordinary spaces only. A full-width space would end the count and then fail isChinese.
    const auto indentOf = [](const QString &line) {
        int n = 0;
        while (n < line.size() && line[n] == QLatin1Char(' '))
            ++n;
        return n;
    };
    // A failed QCOMPARE in here leaves only the lambda: the failure is recorded, but the test goes
    // on to the next line of the banner.
    const auto checkVerse = [&](const QString &line, int indent, int length) {
        QCOMPARE(indentOf(line), indent);
        QCOMPARE(line.size() - indent, length);
        QVERIFY2(isChinese(line.mid(indent)), qPrintable(line));
    };

    QCOMPARE(lines[0], QString());
    checkVerse(lines[1], 0, 4); // the heading
    QCOMPARE(lines[2], QString());
    const int firstIndents[] = {2, 4, 6, 8}, firstLengths[] = {3, 4, 4, 5};
    for (int i = 0; i < 4; ++i)
        checkVerse(lines[3 + i], firstIndents[i], firstLengths[i]);
    // The divider between the verses: three spaces, then 31 stars.
    QCOMPARE(lines[7], QString(3, QLatin1Char(' ')) + QString(31, QLatin1Char('*')));
    const int secondIndents[] = {8, 6, 4, 2}, secondLengths[] = {4, 2, 3, 3};
    for (int i = 0; i < 4; ++i)
        checkVerse(lines[8 + i], secondIndents[i], secondLengths[i]);
    QCOMPARE(lines[12], QString());
    // The trailing spaces are part of the expected line, so an editor that trims line ends would
    // break this comparison.
    QCOMPARE(lines[13], u8("Velmori：https://velmori.example") + QString(11, QLatin1Char(' ')));
    QCOMPARE(lines[14], QString());

    // The pane shows the banner from its top, in blue.
    QCOMPARE(h.app().text->verticalScrollBar()->value(), 0);
    QCOMPARE(h.consoleColour(), QStringLiteral("blue"));
}

// ---------------------------------------------------------------- the background

void TestMainWindow::getImageScalesExactly_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("the window") << QSize(920, 380);
    QTest::newRow("aspect ratio not kept") << QSize(50, 300);
    QTest::newRow("one pixel") << QSize(1, 1);
}

// The result must have exactly the size asked for, even where that distorts the picture; scaling
// that kept the proportions would miss at least one of the very different shapes in the table.
void TestMainWindow::getImageScalesExactly()
{
    QFETCH(QSize, size);
    const QPixmap picture = get_image(QStringLiteral(QUILLOCK_ASSETS_DIR "/window.gif"), size.width(), size.height());
    QCOMPARE(picture.size(), size);
}

void TestMainWindow::getImageFailures_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: no file at all
    QTest::addColumn<bool>("loads");
    QImage red(4, 4, QImage::Format_RGB32);
    red.fill(Qt::red);
    // The inner block ends the buffer's life before png is used, so the array holds the finished
    // picture when it goes into the table.
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        red.save(&buffer, "PNG");
    }
    QTest::newRow("missing") << QByteArray() << false;
    QTest::newRow("not a picture") << QByteArray("GIF89a this is only text") << false;
    // Has the same empty content as the row "missing", yet it stands for a file that exists with
    // no bytes in it. The two are told apart by their row names.
    QTest::newRow("empty file") << QByteArray("\0", 0) << false;
    QTest::newRow("a PNG named .gif: recognised from its content") << png << true;
}

// Writes the row's content under the fixed name window.gif in a temporary folder and loads it. A
// failure has to arrive as an Error whose text names the file.
void TestMainWindow::getImageFailures()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, loads);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("window.gif"));
    // The row name decides, since empty content alone could mean either no file or an empty one.
    // Wrapping one side in QByteArray makes this a comparison of text and not of pointers.
    if (QTest::currentDataTag() != QByteArray("missing")) {
        // The file object lives only in this block; leaving it flushes and closes the file before
        // get_image reads it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    if (loads) {
        const QPixmap picture = get_image(path, 920, 380);
        QCOMPARE(picture.size(), QSize(920, 380));
        // A picture of a single colour stays that colour however it is scaled, so the centre pixel
        // shows that the content was really decoded and not just that a pixmap of the right size
        // came back.
        QCOMPARE(picture.toImage().pixelColor(460, 190), QColor(Qt::red));
        return;
    }
    try {
        get_image(path, 920, 380);
        // Reached only if nothing was thrown. QFAIL records the failure and leaves the test.
        QFAIL("get_image did not fail");
    } catch (const Error &failure) {
        QVERIFY2(QString::fromUtf8(failure.what()).contains(QLatin1String("window.gif")), failure.what());
    }
}

// Works on a bare MainWindow without the harness, so the canvas is first seen before any picture
// has been set; setBackgroundPicture is then called twice, and the second picture has to replace
// the first.
void TestMainWindow::canvasIsPinkWithThePictureCentred()
{
    MainWindow window;
    window.show();
    // Waits until the window is really on the screen before pictures of it are taken.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(pixel(picture(&window), 5, 5).name(), QColor("pink").name());
    QCOMPARE(pixel(picture(&window), 919, 379).name(), QColor("pink").name());

    // A smaller picture is drawn centred at (460, 190) on the pink canvas.
    QPixmap small(100, 60);
    small.fill(Qt::green);
    window.setBackgroundPicture(small);
    QImage seen = picture(&window);
    QCOMPARE(pixel(seen, 460, 190), QColor(Qt::green));
    QCOMPARE(pixel(seen, 410, 160), QColor(Qt::green));
    QCOMPARE(pixel(seen, 509, 219), QColor(Qt::green));
    QCOMPARE(pixel(seen, 409, 190).name(), QColor("pink").name());
    QCOMPARE(pixel(seen, 510, 190).name(), QColor("pink").name());
    QCOMPARE(pixel(seen, 460, 159).name(), QColor("pink").name());
    QCOMPARE(pixel(seen, 460, 220).name(), QColor("pink").name());

    // The real picture, scaled to the window, covers it all.
    const QPixmap scaled = get_image(QStringLiteral(QUILLOCK_ASSETS_DIR "/window.gif"), 920, 380);
    window.setBackgroundPicture(scaled);
    seen = picture(&window);
    // Brought to a format without alpha, so that the expected colours are opaque.
    const QImage expected = scaled.toImage().convertToFormat(QImage::Format_RGB32);
    // Two opposite corners, the centre and one arbitrary point: together they show that the
    // picture fills the window and is neither shifted nor scaled again.
    for (const QPoint p : {QPoint(0, 0), QPoint(919, 379), QPoint(460, 190), QPoint(123, 321)})
        QCOMPARE(pixel(seen, p.x(), p.y()), pixel(expected, p.x(), p.y()));
}

// Supplies main() with the application object that widgets need and runs the class's tests. The
// .moc file has to be included after it because the class with Q_OBJECT is defined in a source
// file, not in a header.
QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
