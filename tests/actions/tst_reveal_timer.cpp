// The three-second timer of "显示密码": each press arms its own, none is cancelled, and
// when one expires the search box is emptied whatever it holds. These tests wait in real
// time, so they live apart from the fast suite. The tolerances allow for a busy machine.

#include "action_test_support.h"

#include <QElapsedTimer>
#include <QTest>

using namespace quillock;
using namespace quillock::testing;

namespace {

constexpr qint64 kReveal = 3000;
constexpr qint64 kEarly = 50;   // a timer may be reported a little before its full period
constexpr int kPatience = 3000; // how long past its due time an expiry is waited for

} // namespace

class TestRevealTimer : public QObject {
    Q_OBJECT

private slots:
    void shownForThreeSeconds();
    void secondPressDoesNotRestartTheFirstTimer();
    void timerRunsWhenShowingFails();
};

void TestRevealTimer::shownForThreeSeconds()
{
    AppHarness harness;
    harness.writeStore(storeText({kBob}));
    harness.selectRows({0});
    QLineEdit *box = harness.app().e;

    QElapsedTimer clock;
    clock.start();
    QCOMPARE(harness.press("显示密码"), QString());
    QCOMPARE(box->text(), kBobSecret);

    QTest::qWait(2000);
    QCOMPARE(box->text(), kBobSecret);
    QTRY_VERIFY_WITH_TIMEOUT(box->text().isEmpty(), kPatience);
    QVERIFY2(clock.elapsed() >= kReveal - kEarly, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(harness.consoleSinceMark(),
             u8("跳转函数实现\n已经清空输入框调用搜索数据函数\n**********执行成功***********\n数据定位中*********\n"
                "数据搜索成功，定位成功\n数据搜索成功，用户名匹配成功，匹配到的用户名为：bob\n"));
}

// Pressed twice, 2 s apart: the first press's timer empties the box 1 s after the second
// press, and the second press's timer later empties whatever the user typed meanwhile.
void TestRevealTimer::secondPressDoesNotRestartTheFirstTimer()
{
    AppHarness harness;
    harness.writeStore(storeText({kBob}));
    harness.selectRows({0});
    QLineEdit *box = harness.app().e;

    QElapsedTimer sinceFirst;
    sinceFirst.start();
    QCOMPARE(harness.press("显示密码"), QString());
    QTest::qWait(2000);
    QCOMPARE(box->text(), kBobSecret);
    QElapsedTimer sinceSecond;
    sinceSecond.start();
    QCOMPARE(harness.press("显示密码"), QString());
    QCOMPARE(box->text(), kBobSecret);

    QTRY_VERIFY_WITH_TIMEOUT(box->text().isEmpty(), kPatience);
    QVERIFY2(sinceFirst.elapsed() >= kReveal - kEarly, qPrintable(QString::number(sinceFirst.elapsed())));
    // Well before the second press's own three seconds.
    QVERIFY2(sinceSecond.elapsed() < kReveal - 500, qPrintable(QString::number(sinceSecond.elapsed())));

    harness.setSearchText(QStringLiteral("alice"));
    QTRY_VERIFY_WITH_TIMEOUT(box->text().isEmpty(), kPatience);
    QVERIFY2(sinceSecond.elapsed() >= kReveal - kEarly, qPrintable(QString::number(sinceSecond.elapsed())));
}

// The timer is armed before the lookup: with no row selected nothing is shown, yet the
// box is still emptied three seconds later, here of a username typed since.
void TestRevealTimer::timerRunsWhenShowingFails()
{
    AppHarness harness;
    harness.writeStore(storeText({kBob}));
    harness.selectRows({});
    QLineEdit *box = harness.app().e;

    QElapsedTimer clock;
    clock.start();
    QCOMPARE(harness.press("显示密码"), QString()); // the lookup's box tells why
    QCOMPARE(harness.boxes().shown.size(), std::size_t(1));
    QCOMPARE(box->text(), QString());
    harness.setSearchText(QStringLiteral("bob"));

    QTest::qWait(2000);
    QCOMPARE(box->text(), QStringLiteral("bob"));
    QTRY_VERIFY_WITH_TIMEOUT(box->text().isEmpty(), kPatience);
    QVERIFY2(clock.elapsed() >= kReveal - kEarly, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(harness.boxes().shown.size(), std::size_t(1)); // tree_focus's report, nothing more
}

QTEST_MAIN(TestRevealTimer)
#include "tst_reveal_timer.moc"
