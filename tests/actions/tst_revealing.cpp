// Copying a looked-up record's password, username or remark to the clipboard, and showing
// its password in the search box. The three-second timer has tests of its own.

#include "action_test_support.h"

#include <QFile>
#include <QTest>
#include <QTimer>

using namespace quillock;
using namespace quillock::testing;

namespace {

const QString kUntouched = QStringLiteral("clipboard before the press");

enum Cause { SearchBoxNoMatch, NoRowSelected, StaleRow, StaleRowAfterChange, SearchBoxNoStore };

bool markedSecret()
{
    const QMimeData *data = clipboard()->mimeData();
    return data && data->hasFormat(kSecretHint);
}

} // namespace

class TestRevealing : public QObject {
    Q_OBJECT

private slots:
    void init() { clipboard()->setText(kUntouched); }

    void copies_data();
    void copies();
    void selectedOfOneUsername_data();
    void selectedOfOneUsername();
    void nothingFound_data();
    void nothingFound();
    void passwordCannotBeUnmasked_data();
    void passwordCannotBeUnmasked();
    void showPassword_data();
    void showPassword();
    void nonAsciiPasswordRoundTrip_data();
    void nonAsciiPasswordRoundTrip();
    void clipboardClearedLater_data();
    void clipboardClearedLater();
    void passwordTakenOffAfterTwentySeconds();
    void clipboardClearedAtExit_data() { clipboardClearedLater_data(); }
    // Runs the event loop until the window is closed: kept last.
    void clipboardClearedAtExit();
};

void TestRevealing::copies_data()
{
    QTest::addColumn<QByteArray>("caption");
    QTest::addColumn<bool>("bySearchBox");
    QTest::addColumn<QString>("copied");
    QTest::addColumn<QString>("lookup");       // what the lookup logs
    QTest::addColumn<QString>("confirmation"); // what the copy logs after it

    const struct {
        const char *path;
        bool bySearchBox;
        const char *lookup;
    } paths[] = {
        {"selected row", false,
         "调用搜索数据函数\n**********执行成功***********\n数据定位中*********\n数据搜索成功，定位成功\n"
         "数据搜索成功，用户名匹配成功，匹配到的用户名为：bob\n"},
        {"search box", true, "调用搜索数据函数\n调用输入框中数据数据搜索成功，用户名匹配成功，匹配到的用户名为：bob"},
    };
    for (const auto &[path, bySearchBox, lookup] : paths) {
        QTest::addRow("password, %s", path)
            << QByteArray("复制密码") << bySearchBox << kBobSecret << u8(lookup) << u8("^^^^***密码复制成功***^^^^\n");
        QTest::addRow("username, %s", path)
            << QByteArray("复制用户名") << bySearchBox << QStringLiteral("bob") << u8(lookup)
            << u8("\n********复制用户名成功********\n复制的用户名为bob\n\n");
        QTest::addRow("remark, %s", path)
            << QByteArray("复制用户信息") << bySearchBox << QStringLiteral("bank") << u8(lookup)
            << u8("\n********复制备注成功********\n复制的备注信息为bank\n\n");
    }
}

// The whole console text of a copy, the clipboard's content, its secret mark (for the
// password only), and the confirmation written only once the clipboard holds the text.
void TestRevealing::copies()
{
    QFETCH(QByteArray, caption);
    QFETCH(bool, bySearchBox);
    QFETCH(QString, copied);
    QFETCH(QString, lookup);
    QFETCH(QString, confirmation);

    AppHarness harness;
    harness.writeStore(storeText({kAlice, kBob, kCarol}));
    if (bySearchBox) {
        harness.selectRows({0}); // the typed username wins over the selection
        harness.setSearchText(QStringLiteral("bob"));
    } else {
        harness.selectRows({1});
    }
    qsizetype consoleAtClipboardWrite = -1;
    const auto watch = QObject::connect(clipboard(), &QClipboard::dataChanged,
                                        [&] { consoleAtClipboardWrite = harness.console().size(); });

    const QString diagnostic = harness.press(caption.constData());
    QObject::disconnect(watch);

    QCOMPARE(harness.consoleSinceMark(), lookup + confirmation);
    QCOMPARE(harness.consoleColour(), QStringLiteral("blue"));
    QCOMPARE(diagnostic, QString());
    QVERIFY(harness.boxes().shown.empty());
    QCOMPARE(clipboard()->text(), copied);
    QCOMPARE(consoleAtClipboardWrite, harness.console().size() - confirmation.size());

    const bool isPassword = caption == "复制密码";
    QCOMPARE(markedSecret(), isPassword);
    if (isPassword)
        QCOMPARE(clipboard()->mimeData()->data(kSecretHint), QByteArray("secret"));
    QVERIFY(!harness.console().contains(kBobSecret));
}

void TestRevealing::selectedOfOneUsername_data()
{
    QTest::addColumn<QByteArray>("caption");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("expected"); // on the clipboard, or in the search box when shown

    for (int row : {0, 2}) {
        const char *which = row == 0 ? "first" : "second";
        QTest::addRow("copy password, %s", which)
            << QByteArray("复制密码") << row
            << (row == 0 ? QStringLiteral("Alice.pass1") : QStringLiteral("Alice.work5"));
        QTest::addRow("copy remark, %s", which)
            << QByteArray("复制用户信息") << row << (row == 0 ? QStringLiteral("mail") : QStringLiteral("work"));
        QTest::addRow("show password, %s", which)
            << QByteArray("显示密码") << row
            << (row == 0 ? QStringLiteral("Alice.pass1") : QStringLiteral("Alice.work5"));
    }
}

// Of two records with one username, the selected row acts on its own record.
void TestRevealing::selectedOfOneUsername()
{
    QFETCH(QByteArray, caption);
    QFETCH(int, row);
    QFETCH(QString, expected);

    AppHarness harness;
    harness.writeStore(storeText({kAlice, kBob, kAliceWork}));
    harness.selectRows({row});

    QCOMPARE(harness.press(caption.constData()), QString());

    if (caption == "显示密码") {
        QCOMPARE(harness.app().e->text(), expected);
        QCOMPARE(clipboard()->text(), kUntouched);
    } else {
        QCOMPARE(clipboard()->text(), expected);
    }
}

void TestRevealing::nothingFound_data()
{
    QTest::addColumn<QByteArray>("caption");
    QTest::addColumn<int>("cause");

    const struct {
        const char *name;
        const char *caption;
    } actions[] = {{"password", "复制密码"}, {"username", "复制用户名"}, {"remark", "复制用户信息"}};
    const struct {
        const char *name;
        Cause cause;
    } causes[] = {{"search box, no match", SearchBoxNoMatch},
                  {"no row selected", NoRowSelected},
                  {"stale row", StaleRow},
                  {"stale row after a change", StaleRowAfterChange},
                  {"search box, no store file", SearchBoxNoStore}};
    for (const auto &action : actions)
        for (const auto &cause : causes)
            QTest::addRow("%s, %s", action.name, cause.name) << QByteArray(action.caption) << int(cause.cause);
}

// With no record found nothing is copied (the placeholder's text neither), no confirmation
// is logged, and the action ends under the guard.
void TestRevealing::nothingFound()
{
    QFETCH(QByteArray, caption);
    QFETCH(int, cause);

    AppHarness harness;
    harness.writeStore(storeText({kAlice, kBob, kCarol}));
    QString expected;
    switch (cause) {
    case SearchBoxNoMatch:
        harness.selectRows({1});
        harness.setSearchText(QStringLiteral("Bob"));
        expected = searchBoxLookup() + u8("数据没有匹配成功，试试在超级列表框找到数据再搜索用户名哦");
        break;
    case NoRowSelected:
        harness.selectRows({});
        expected = selectionLookup(0); // then tree_focus's failure report
        break;
    case StaleRow:
        harness.selectRows({1});
        harness.writeStore(storeText({kAlice, kCarol}));
        expected = selectionLookup(1) + u8("数据没有匹配成功，不要用模糊匹配，软件暂时不支持\n");
        break;
    case StaleRowAfterChange:
        // The selected record's remark is changed through the window; the list still shows
        // the old one, so the row no longer stands for any record, and says why.
        harness.selectRows({1});
        harness.fillInsertBoxes(QString(), QString(), QStringLiteral("savings"));
        QCOMPARE(harness.press("修改"), QString());
        harness.markConsole();
        expected = selectionLookup(1)
            + u8("数据没有匹配成功，不要用模糊匹配，软件暂时不支持\n列表中的这一行已过期，请按“所有数据”刷新列表\n");
        break;
    case SearchBoxNoStore:
        harness.selectRows({1});
        QVERIFY(QFile::remove(kStoreFile));
        harness.setSearchText(QStringLiteral("bob"));
        expected = searchBoxLookup();
        break;
    }
    const auto rowsBefore = listRows(harness.app());

    const QString diagnostic = harness.press(caption.constData());

    QCOMPARE(harness.boxes().shown.size(), std::size_t(cause == NoRowSelected ? 1 : 0));
    if (cause == NoRowSelected) {
        QCOMPARE(harness.boxes().shown.front().title, u8("函数报错>"));
        expected += harness.boxes().shown.front().message + QStringLiteral("\n");
    }
    QCOMPARE(harness.consoleSinceMark(), expected);
    // A lookup that failed has told why in its box, once: nothing is added on the standard
    // error stream, where "nothing found" would not be true.
    if (cause == NoRowSelected)
        QCOMPARE(diagnostic, QString());
    else
        QVERIFY(!diagnostic.isEmpty());
    QCOMPARE(clipboard()->text(), kUntouched);
    QVERIFY(!markedSecret());
    QVERIFY(listRows(harness.app()) == rowsBefore);
}

void TestRevealing::passwordCannotBeUnmasked_data()
{
    QTest::addColumn<QByteArray>("caption");
    QTest::addColumn<QByteArray>("store");

    // 255 xor 0 is the single byte FF, which is not UTF-8.
    const QByteArray notUtf8 = R"([{"keys": 0, "username": "broken", "password": 255, "inf": "x"}])";
    const QByteArray textPassword = R"([{"keys": "12", "username": "broken", "password": "34", "inf": "x"}])";
    for (const auto &[name, caption] : {std::pair{"copy", "复制密码"}, std::pair{"show", "显示密码"}}) {
        QTest::addRow("%s, not UTF-8", name) << QByteArray(caption) << notUtf8;
        QTest::addRow("%s, members are texts", name) << QByteArray(caption) << textPassword;
    }
}

// A hand-edited record that does not unmask: found, but nothing is copied or shown.
void TestRevealing::passwordCannotBeUnmasked()
{
    QFETCH(QByteArray, caption);
    QFETCH(QByteArray, store);

    AppHarness harness;
    harness.writeStore(store);
    harness.selectRows({0});

    const QString diagnostic = harness.press(caption.constData());

    const bool show = caption == "显示密码";
    QCOMPARE(harness.consoleSinceMark(),
             (show ? u8("跳转函数实现\n已经清空输入框") : QString()) + selectionMatch(QStringLiteral("broken")));
    QVERIFY(!diagnostic.isEmpty());
    QCOMPARE(clipboard()->text(), kUntouched);
    QCOMPARE(harness.app().e->text(), QString());
    QCOMPARE(harness.storeBytes(), store);
}

void TestRevealing::showPassword_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("rowSelected");

    QTest::newRow("selected row") << QString() << true;
    QTest::newRow("typed username is discarded") << QStringLiteral("carol") << true;
    QTest::newRow("no row selected") << QString() << false;
    // Even a stored username in the box is not looked up: only the selection counts.
    QTest::newRow("typed username, no row selected") << QStringLiteral("bob") << false;
}

void TestRevealing::showPassword()
{
    QFETCH(QString, typed);
    QFETCH(bool, rowSelected);

    AppHarness harness;
    harness.writeStore(storeText({kAlice, kBob, kCarol}));
    if (rowSelected)
        harness.selectRows({1});
    else
        harness.selectRows({});
    harness.setSearchText(typed);

    const QString diagnostic = harness.press("显示密码");

    if (rowSelected) {
        QCOMPARE(harness.consoleSinceMark(),
                 u8("跳转函数实现\n已经清空输入框调用搜索数据函数\n**********执行成功***********\n数据定位中*********\n"
                    "数据搜索成功，定位成功\n数据搜索成功，用户名匹配成功，匹配到的用户名为：bob\n"));
        QCOMPARE(harness.consoleColour(), QStringLiteral("blue"));
        QCOMPARE(harness.app().e->text(), kBobSecret);
        QCOMPARE(diagnostic, QString());
        QVERIFY(harness.boxes().shown.empty());
    } else {
        QCOMPARE(harness.boxes().shown.size(), std::size_t(1));
        const ShownBox &box = harness.boxes().shown.front();
        QCOMPARE(box.kind, ShownBox::Info);
        QCOMPARE(box.title, u8("函数报错>"));
        QCOMPARE(harness.consoleSinceMark(),
                 u8("跳转函数实现\n已经清空输入框") + selectionLookup(0) + box.message + u8("\n"));
        QCOMPARE(harness.app().e->text(), QString());
        QCOMPARE(diagnostic, QString()); // told once, in the lookup's box
    }
    QVERIFY(!harness.console().contains(kBobSecret));
    QVERIFY(!diagnostic.contains(kBobSecret));
    QCOMPARE(clipboard()->text(), kUntouched);
}

void TestRevealing::nonAsciiPasswordRoundTrip_data()
{
    QTest::addColumn<QString>("secret");

    QTest::newRow("Latin and CJK") << u8("Grüße, 世界！");
    QTest::newRow("six CJK and a full-width mark") << u8("钥匙锁门窗户！");
    QTest::newRow("beyond U+FFFF") << u8("\U0001F511key\U0001F5DD");
    QTest::newRow("combining accent") << u8("e\u0301tude.x");
    QTest::newRow("quotation mark and backslash") << QStringLiteral("q\"uote\\back");
}

void TestRevealing::nonAsciiPasswordRoundTrip()
{
    QFETCH(QString, secret);

    AppHarness harness;
    harness.writeStore(storeText({kAlice, maskedRecord(QStringLiteral("xu"), secret, QStringLiteral("note"))}));
    harness.selectRows({1});

    QCOMPARE(harness.press("复制密码"), QString());
    QCOMPARE(clipboard()->text(), secret);
    QCOMPARE(clipboard()->mimeData()->text(), secret);

    QCOMPARE(harness.press("显示密码"), QString());
    QCOMPARE(harness.app().e->text(), secret);

    clipboard()->setText(kUntouched);
    harness.setSearchText(QStringLiteral("xu"));
    QCOMPARE(harness.press("复制密码"), QString());
    QCOMPARE(clipboard()->text(), secret);
    QVERIFY(!harness.console().contains(secret));
}

namespace {

// What happens after the copy, before the time is up or the program ends.
enum Meanwhile { Nothing, OtherProgramCopies, UsernameCopied };

// Selects bob's row, presses the button, then does what the row says.
void copyThen(AppHarness &harness, const QByteArray &caption, int meanwhile)
{
    harness.writeStore(storeText({kAlice, kBob, kCarol}));
    harness.selectRows({1});
    QCOMPARE(harness.press(caption.constData()), QString());
    if (meanwhile == OtherProgramCopies)
        clipboard()->setText(QStringLiteral("copied elsewhere"));
    else if (meanwhile == UsernameCopied)
        QCOMPARE(harness.press("复制用户名"), QString());
}

} // namespace

void TestRevealing::clipboardClearedLater_data()
{
    QTest::addColumn<QByteArray>("caption");
    QTest::addColumn<int>("meanwhile");
    QTest::addColumn<QString>("left"); // on the clipboard in the end

    const QByteArray password("复制密码");
    QTest::newRow("password: cleared") << password << int(Nothing) << QString();
    QTest::newRow("password, then another program's copy: that stays")
        << password << int(OtherProgramCopies) << QStringLiteral("copied elsewhere");
    QTest::newRow("password, then its username copied: the username stays")
        << password << int(UsernameCopied) << QStringLiteral("bob");
    QTest::newRow("username: stays") << QByteArray("复制用户名") << int(Nothing) << QStringLiteral("bob");
    QTest::newRow("remark: stays") << QByteArray("复制用户信息") << int(Nothing) << QStringLiteral("bank");
}

// A copied password is taken off the clipboard once its time is up (shortened here from
// twenty seconds), unless something else was copied since; other copies stay.
void TestRevealing::clipboardClearedLater()
{
    QFETCH(QByteArray, caption);
    QFETCH(int, meanwhile);
    QFETCH(QString, left);

    constexpr int kLifetime = 100;
    AppHarness harness;
    harness.app().secretClipboard().setLifetime(std::chrono::milliseconds(kLifetime));
    copyThen(harness, caption, meanwhile);
    if (caption == "复制密码" && meanwhile == Nothing)
        QCOMPARE(clipboard()->text(), kBobSecret); // there until the time is up

    if (left.isEmpty()) {
        QTRY_COMPARE(clipboard()->text(), QString());
        QVERIFY(!markedSecret());
    } else {
        QTest::qWait(3 * kLifetime);
        QCOMPARE(clipboard()->text(), left);
    }
    QVERIFY(!harness.console().contains(kBobSecret));
}

// The time a copied password stays is the program's own, not a test's: twenty seconds from
// each copy, armed only for a password.
void TestRevealing::passwordTakenOffAfterTwentySeconds()
{
    AppHarness harness;
    const SecretClipboard &secrets = harness.app().secretClipboard();
    QCOMPARE(secrets.armedLifetime(), std::nullopt);
    copyThen(harness, "复制用户名", Nothing);
    QCOMPARE(secrets.armedLifetime(), std::nullopt);
    copyThen(harness, "复制密码", Nothing);
    QCOMPARE(clipboard()->text(), kBobSecret);
    QCOMPARE(secrets.armedLifetime(), std::optional(std::chrono::milliseconds(20000)));
}

// When the window is closed, the event loop ends with status 0, and a copied password
// still on the clipboard is taken off it; anything else stays.
void TestRevealing::clipboardClearedAtExit()
{
    QFETCH(QByteArray, caption);
    QFETCH(int, meanwhile);
    QFETCH(QString, left);

    AppHarness harness;
    copyThen(harness, caption, meanwhile);

    QTimer::singleShot(0, &harness.window(), [&harness] { harness.window().close(); });
    QTimer stuck; // a loop that does not end is a failure, not a hang
    stuck.setSingleShot(true);
    QObject::connect(&stuck, &QTimer::timeout, [] { QCoreApplication::exit(3); });
    stuck.start(5000);
    QCOMPARE(QCoreApplication::exec(), 0);
    QCOMPARE(clipboard()->text(), left);
}

QTEST_MAIN(TestRevealing)
#include "tst_revealing.moc"
