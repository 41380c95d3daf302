// The About box, driven through the "关于软件" button: the program's notes in one info box,
// and nothing read, written or logged.

#include "app_harness.h"

#include <QTest>

using namespace quillock;
using namespace quillock::testing;

class TestAbout : public QObject {
    Q_OBJECT

private slots:
    void aboutBox();
};

void TestAbout::aboutBox()
{
    AppHarness h;
    QCOMPARE(h.press("关于软件"), QString());
    QCOMPARE(h.boxes().shown.size(), std::size_t(1));
    const ShownBox &box = h.boxes().shown.front();
    QCOMPARE(box.kind, ShownBox::Info);
    QCOMPARE(box.title, u8("我是Tovan"));
    const QStringList lines = {
        u8("Velmori论坛网址：https://velmori.example/"),
        u8("1.软件 --所有数据功能   也是刷新功能，所以不需要重启软件"),
        u8("2.软件新增复制用户名和备注信息功能"),
        u8("3.软件的密码栏显示的不是密码，是一个id,"),
        u8("4.按下显示密码后 ，密码会显示三秒钟然后不可见，为了用户安全，"),
        u8("5.软件不支持模糊匹配，如果您真的忘记了用户名,建议您在超级列表框里面找一下"),
        u8("6.由于官方bug,在使用非微软拼音输入法删除搜索框里面的字符时会出现方块"),
        u8("但切换微软输入法就好了"),
    };
    QCOMPARE(box.message.split(QLatin1Char('\n')), lines);
    QCOMPARE(box.message, lines.join(QLatin1Char('\n')));
    // It reads nothing, writes nothing and logs nothing.
    QCOMPARE(h.consoleSinceMark(), QString());
    QVERIFY(!h.storeExists());
    QCOMPARE(h.consoleColour(), QStringLiteral("blue"));
}

QTEST_MAIN(TestAbout)
#include "tst_about.moc"
