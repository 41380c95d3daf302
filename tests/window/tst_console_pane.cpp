// The console pane's operations as the user sees them: log appends at the very
// end with no line break of its own and does not scroll the pane; set_log_colour recolours
// every character, old and new; text the user typed stays where it was typed.

#include "window_test_support.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

using namespace quillock;
using namespace quillock::testing;

namespace {

// The pane's visible text area as drawn.
QImage paneView(APP &app) { return picture(app.text->viewport()); }

// Counts the pixels of a colour over the whole document, page by page.
int colourInDocument(APP &app, const QColor &colour)
{
    QScrollBar *bar = app.text->verticalScrollBar();
    const int kept = bar->value();
    int count = 0;
    for (int value = 0;; value += std::max(1, bar->pageStep())) {
        bar->setValue(std::min(value, bar->maximum()));
        count += countColour(paneView(app), colour);
        if (bar->value() >= bar->maximum())
            break;
    }
    bar->setValue(kept);
    return count;
}

} // namespace

class TestConsolePane : public QObject {
    Q_OBJECT

private slots:
    void logAppendsWithoutLineBreak_data();
    void logAppendsWithoutLineBreak();
    void setLogColourRecoloursAllText_data();
    void setLogColourRecoloursAllText();
    void userTypedTextStaysAndLogGoesToTheEnd();
    void logDoesNotScrollThePane_data();
    void logDoesNotScrollThePane();
    void longLinesWrapAnywhere();
};

void TestConsolePane::logAppendsWithoutLineBreak_data()
{
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<QString>("shown");
    QTest::newRow("one piece, no break") << QStringList{u8("已经清空输入框")} << u8("已经清空输入框");
    QTest::newRow("two pieces continue one line")
        << QStringList{u8("调用输入框中数据"), u8("abc")} << u8("调用输入框中数据abc");
    QTest::newRow("breaks only where given") << QStringList{u8("a\n"), u8("b"), u8("\nc\n")} << u8("a\nb\nc\n");
    QTest::newRow("empty text adds nothing") << QStringList{QString(), u8("x"), QString()} << u8("x");
    QTest::newRow("leading and trailing spaces kept") << QStringList{u8("  x  "), u8("\t")} << u8("  x  \t");
}

void TestConsolePane::logAppendsWithoutLineBreak()
{
    QFETCH(QStringList, pieces);
    QFETCH(QString, shown);
    AppHarness h;
    const QString banner = h.console();
    for (const QString &piece : pieces)
        h.app().log(piece);
    QCOMPARE(h.consoleSinceMark(), shown);
    QVERIFY(h.console().startsWith(banner));
}

void TestConsolePane::setLogColourRecoloursAllText_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::newRow("blue to #b47a4f") << "blue"
                                     << "#b47a4f";
    QTest::newRow("blue to red") << "blue"
                                 << "red";
    QTest::newRow("blue to #333333") << "blue"
                                     << "#333333";
    QTest::newRow("#b47a4f to blue") << "#b47a4f"
                                     << "blue";
    QTest::newRow("red to #333333") << "red"
                                    << "#333333";
}

void TestConsolePane::setLogColourRecoloursAllText()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    AppHarness h;
    APP &app = h.app();
    app.set_log_colour(before);
    app.log(u8("旧的文字 old text\n"));
    QVERIFY(colourInDocument(app, QColor(before)) > 0);

    app.set_log_colour(after);
    QCOMPARE(h.consoleColour(), after);
    // At once: the text already there, banner included, takes the new colour.
    QCOMPARE(colourInDocument(app, QColor(before)), 0);
    const int recoloured = colourInDocument(app, QColor(after));
    QVERIFY(recoloured > 0);

    app.log(u8("新的文字 new text\n"));
    QCOMPARE(colourInDocument(app, QColor(before)), 0);
    QVERIFY(colourInDocument(app, QColor(after)) > recoloured);

    // Text the user typed takes the colour too.
    app.text->moveCursor(QTextCursor::End);
    typeText(app.text, u8("WWW"));
    app.set_log_colour(before);
    QCOMPARE(colourInDocument(app, QColor(after)), 0);
    QVERIFY(colourInDocument(app, QColor(before)) > 0);

    // The focus coming and going, which restyles the pane's edge, leaves the colour as set.
    h.window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&h.window()));
    app.text->setFocus();
    QTRY_VERIFY(app.text->hasFocus());
    QVERIFY(colourInDocument(app, QColor(before)) > 0);
    app.e->setFocus();
    QTRY_VERIFY(!app.text->hasFocus());
    QCOMPARE(colourInDocument(app, QColor(after)), 0);
    QVERIFY(colourInDocument(app, QColor(before)) > 0);
}

void TestConsolePane::userTypedTextStaysAndLogGoesToTheEnd()
{
    AppHarness h;
    APP &app = h.app();
    QPlainTextEdit *pane = app.text;
    const QString banner = h.console();
    h.window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&h.window()));

    // The user clicks into the middle of the banner and types.
    const int middle = banner.indexOf(QLatin1Char('*'));
    QVERIFY(middle > 0);
    pane->setFocus();
    QTextCursor cursor = pane->textCursor();
    cursor.setPosition(middle);
    pane->setTextCursor(cursor);
    typeText(pane, u8("用户typed"));
    const QString typed = banner.left(middle) + u8("用户typed") + banner.mid(middle);
    QCOMPARE(h.console(), typed);

    app.log(u8("数据写入示完成\n"));
    app.log(u8("已经清空输入框"));
    QCOMPARE(h.console(), typed + u8("数据写入示完成\n已经清空输入框"));
    // The user's cursor stays where the user left it, and typing goes on there.
    QCOMPARE(pane->textCursor().position(), middle + 7);
    typeText(pane, u8("!"));
    QCOMPARE(h.console(),
             banner.left(middle) + u8("用户typed!") + banner.mid(middle) + u8("数据写入示完成\n已经清空输入框"));

    // The user types at the very end; the next log continues after it.
    pane->moveCursor(QTextCursor::End);
    typeText(pane, u8("xyz"));
    app.log(u8("END"));
    QVERIFY(h.console().endsWith(u8("已经清空输入框xyzEND")));
}

void TestConsolePane::logDoesNotScrollThePane_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("cursorAtEnd");
    QTest::newRow("at the top") << "top" << false;
    QTest::newRow("in the middle") << "middle" << false;
    QTest::newRow("at the bottom") << "bottom" << false;
    QTest::newRow("at the top, user's cursor at the end") << "top" << true;
    QTest::newRow("in the middle, user's cursor at the end") << "middle" << true;
}

void TestConsolePane::logDoesNotScrollThePane()
{
    QFETCH(QString, where);
    QFETCH(bool, cursorAtEnd);
    AppHarness h;
    APP &app = h.app();
    QScrollBar *bar = app.text->verticalScrollBar();
    for (int i = 0; i < 20; ++i)
        app.log(QStringLiteral("line %1\n").arg(i));
    QCoreApplication::processEvents();
    QVERIFY(bar->maximum() > 4);
    if (cursorAtEnd) {
        app.text->setFocus();
        app.text->moveCursor(QTextCursor::End);
    }
    const int start = where == QLatin1String("top") ? 0
        : where == QLatin1String("middle")          ? bar->maximum() / 2
                                                    : bar->maximum();
    bar->setValue(start);
    const int firstBlock = app.text->cursorForPosition(QPoint(2, 2)).blockNumber();
    const QImage before = paneView(app);

    for (int i = 0; i < 30; ++i)
        app.log(QStringLiteral("more text %1\n").arg(i));
    app.log(QStringLiteral("no break"));
    QTest::qWait(50); // anything deferred has happened
    QCOMPARE(bar->value(), start);
    QCOMPARE(app.text->cursorForPosition(QPoint(2, 2)).blockNumber(), firstBlock);
    if (where != QLatin1String("bottom"))
        QCOMPARE(paneView(app), before); // the user sees exactly what was there
}

void TestConsolePane::longLinesWrapAnywhere()
{
    AppHarness h;
    APP &app = h.app();
    app.log(QString(300, QLatin1Char('x')) + QStringLiteral("\n"));
    app.log(u8("数据搜索成功，用户名匹配成功，匹配到的用户名为：") + QString(40, QLatin1Char('a')));
    QCoreApplication::processEvents();
    const QTextDocument *document = app.text->document();
    const QTextBlock longLine = document->findBlockByNumber(document->blockCount() - 2);
    QCOMPARE(longLine.text(), QString(300, QLatin1Char('x')));
    QVERIFY(longLine.layout()->lineCount() > 1); // wrapped within the word
    QVERIFY(document->lastBlock().layout()->lineCount() > 1);
    QVERIFY(!app.text->horizontalScrollBar()->isVisible());
    QCOMPARE(app.text->horizontalScrollBar()->maximum(), 0);
}

QTEST_MAIN(TestConsolePane)
#include "tst_console_pane.moc"
