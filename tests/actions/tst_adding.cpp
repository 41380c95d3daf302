// Adding, driven through the buttons as a user would: "插入数据" checks the three insert
// boxes and appends a masked record to the store, "删除插入框" empties the boxes. Each case
// reads the pane, the boxes shown and the store's bytes.

#include "action_test_support.h"

#include "store/records/big_uint.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTest>

using namespace quillock;
using namespace quillock::testing;

namespace {

const QByteArray kOneRecord = R"([{"keys": 5, "username": "old", "password": 7, "inf": "\u6ce8\u91ca"}])";
const QByteArray kMissing = "<missing>"; // a store that does not exist

QString warning(const char *title, const char *message)
{
    return QStringLiteral("[warning %1|%2]").arg(u8(title), u8(message));
}

} // namespace

class TestAdding : public QObject {
    Q_OBJECT

private slots:
    void insertAll_data();
    void insertAll();
    void strengthSet_data();
    void strengthSet();
    void insertAllTwiceKeepsBothRecords();
    void insertAllUsesFreshPads();
    void deleInsertEmptiesTheThreeBoxes();
    void pastedTextsAreStoredWhole_data();
    void pastedTextsAreStoredWhole();
};

void TestAdding::insertAll_data()
{
    QTest::addColumn<QByteArray>("store"); // before the press
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("secret");
    QTest::addColumn<QString>("remark");
    QTest::addColumn<bool>("answerYes"); // the answer to a question box
    QTest::addColumn<QString>("seen");   // console text and boxes, in order
    QTest::addColumn<bool>("appended");  // otherwise the store is left byte for byte
    QTest::addColumn<bool>("guarded");   // the action guard reports a failure

    const QString tooShort = warning("贴士", "密码长度太短") + u8("密码长度太短\n");
    const QString tooWeak = u8("密码状态：False\n") + warning("警告", "密码强度太低啦,最少含有一个字母或特殊字符")
        + u8("密码强度太低啦,最少含有一个字母或特殊字符\n");
    const QString inserted = u8("密码状态：True\n数据插入完成\n");
    const QString noRemark = u8("[question 请问|不输入注释，你能记住吗？]请输入注释\n");

    const auto row = [](const char *tag, const QByteArray &store, const QString &name, const QString &secret,
                        const QString &remark, bool answer, const QString &seen, bool appended, bool guarded = false) {
        QTest::newRow(tag) << store << name << secret << remark << answer << seen << appended << guarded;
    };
    row("empty username", kOneRecord, "", "abcdef!", u8("注释"), true,
        warning("Warning", "请输入用户名") + u8("请输入用户名\n"), false);
    row("empty username reported alone", kOneRecord, "", "1", "", true,
        warning("Warning", "请输入用户名") + u8("请输入用户名\n"), false);
    row("5 code points refused", kOneRecord, "alice", "abc!d", u8("r"), true, tooShort, false);
    row("5 code points of 2 UTF-16 units each refused", kOneRecord, "alice", u8("𝒜𝒜𝒜𝒜𝒜"), u8("r"), true, tooShort,
        false);
    row("empty password refused as short", kOneRecord, "alice", "", u8("r"), true, tooShort, false);
    row("6 code points pass", kOneRecord, "alice", "abc!de", u8("r"), true, inserted, true);
    row("6 code points to an empty store", "[]", "alice", "abcdef", u8("remark"), true, inserted, true);
    row("digits only: False", kOneRecord, "alice", "12345678", u8("r"), true, tooWeak, false);
    row("digits, spaces and other marks: False", kOneRecord, "alice", u8("1 2-3_4'5’6#"), u8("r"), true, tooWeak,
        false);
    row("six CJK characters: False", kOneRecord, "alice", u8("密码安全保护"), u8("r"), true, tooWeak, false);
    row("six CJK characters and ！: True", kOneRecord, "alice", u8("密码安全保护！"), u8("注释"), true, inserted, true);
    row("digits and ‘ : True", kOneRecord, "alice", u8("123456‘"), u8("r"), true, inserted, true);
    row("digits and a quotation mark: True", kOneRecord, "alice", u8("123456\""), u8("r"), true, inserted, true);
    row("non-ASCII letters do not count", kOneRecord, "alice", u8("123456é"), u8("r"), true, tooWeak, false);
    row("empty remark answered Yes", kOneRecord, "alice", "abcdef!", "", true, noRemark, false);
    row("empty remark answered No", kOneRecord, "alice", "abcdef!", "", false, noRemark, false);
    row("short password before empty remark", kOneRecord, "alice", "abc", "", true, tooShort, false);
    row("username of spaces accepted", kOneRecord, "   ", "abcdef!", u8("r"), true, inserted, true);
    row("texts taken untrimmed", kOneRecord, u8(" 用户 "), u8(" pass word "), u8(" 注 释 "), true, inserted, true);
    row("quotation marks and backslashes", kOneRecord, u8("a\"b\\c"), u8("p\"w\\d!"), u8("say \"hi\" 𝒜"), true,
        inserted, true);
    row("missing store: status line, then the guard", kMissing, "alice", "abcdef!", u8("r"), true,
        u8("密码状态：True\n"), false, true);
}

void TestAdding::insertAll()
{
    QFETCH(QByteArray, store);
    QFETCH(QString, name);
    QFETCH(QString, secret);
    QFETCH(QString, remark);
    QFETCH(bool, answerYes);
    QFETCH(QString, seen);
    QFETCH(bool, appended);
    QFETCH(bool, guarded);

    AppHarness h;
    if (store != kMissing)
        h.writeStore(store);
    h.boxes().answer = answerYes;
    h.fillInsertBoxes(name, secret, remark);

    const QString diagnostic = h.press("插入数据");

    QCOMPARE(h.transcript(), seen);
    if (guarded)
        QVERIFY2(diagnostic.contains(QLatin1String("kernwl.ini")), qPrintable(diagnostic));
    else
        QCOMPARE(diagnostic, QString());
    // The boxes keep their texts and the list is not touched.
    QCOMPARE(h.app().username->text(), name);
    QCOMPARE(h.app().password->text(), secret);
    QCOMPARE(h.app().inf->text(), remark);
    QCOMPARE(h.app().tree->model()->rowCount(), 0);

    if (store == kMissing) {
        QVERIFY(!h.storeExists());
        return;
    }
    const QByteArray after = h.storeBytes();
    if (!appended) {
        QCOMPARE(after, store);
        return;
    }
    // The new record is at the end, in the store's text form, members in their order.
    const QByteArray prefix = store == "[]" ? QByteArray("[") : store.chopped(1) + ", ";
    const QRegularExpression form(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(QString::fromLatin1(prefix))
        + QStringLiteral(R"(\{"keys": (0|[1-9][0-9]*), "username": )")
        + QRegularExpression::escape(QString::fromLatin1(storeString(name)))
        + QStringLiteral(R"(, "password": (0|[1-9][0-9]*), "inf": )")
        + QRegularExpression::escape(QString::fromLatin1(storeString(remark))) + QStringLiteral(R"(\}\])")));
    const QRegularExpressionMatch match = form.match(QString::fromLatin1(after));
    QVERIFY2(match.hasMatch(), after.constData());
    const BigUInt pad = BigUInt::fromDecimal(match.captured(1).toStdString());
    const BigUInt masked = BigUInt::fromDecimal(match.captured(2).toStdString());
    QCOMPARE(QString::fromStdString(decrypt(masked, pad)), secret);
    // Never the password itself: both numbers fit in as many bytes as the password has.
    const std::size_t bytes = static_cast<std::size_t>(secret.toUtf8().size());
    QVERIFY(pad.bitLength() <= 8 * bytes);
    QVERIFY(masked.bitLength() <= 8 * bytes);
}

void TestAdding::strengthSet_data()
{
    QTest::addColumn<QString>("added"); // to "123456", which alone is too weak
    QTest::addColumn<bool>("strong");

    // Every character of the set, alone: the letters A to Z and a to z, nine ASCII marks,
    // three full-width marks and the left single quotation mark.
    for (char c = 'A'; c <= 'Z'; ++c)
        QTest::addRow("%c", c) << QString(QLatin1Char(c)) << true;
    for (char c = 'a'; c <= 'z'; ++c)
        QTest::addRow("%c", c) << QString(QLatin1Char(c)) << true;
    struct NamedCharacter {
        const char *name;
        const char *character;
    };
    const NamedCharacter set[] = {
        {"comma", ","},
        {"full stop", "."},
        {"question mark", "?"},
        {"asterisk", "*"},
        {"less-than sign", "<"},
        {"greater-than sign", ">"},
        {"exclamation mark", "!"},
        {"colon", ":"},
        {"quotation mark", "\""},
        {"full-width exclamation mark U+FF01", "！"},
        {"full-width question mark U+FF1F", "？"},
        {"full-width colon U+FF1A", "："},
        {"left single quotation mark U+2018", "‘"},
    };
    for (const auto &[name, character] : set)
        QTest::addRow("%s", name) << u8(character) << true;

    // Near misses: every other ASCII mark (among them the neighbours of the letters), white
    // space, and the characters next to or like those of the set.
    for (const char c : QByteArray("#$%&'()+-/;=@[\\]^_`{|}~"))
        QTest::addRow("ASCII %c", c) << QString(QLatin1Char(c)) << false;
    const NamedCharacter misses[] = {
        {"digit", "7"},
        {"space", " "},
        {"tab", "\t"},
        {"right single quotation mark U+2019", "’"},
        {"single low-9 quotation mark U+201A", "‚"},
        {"left double quotation mark U+201C", "“"},
        {"right double quotation mark U+201D", "”"},
        {"full-width quotation mark U+FF02", "＂"},
        {"full-width semicolon U+FF1B", "；"},
        {"full-width commercial at U+FF20", "＠"},
        {"full-width comma U+FF0C", "，"},
        {"full-width full stop U+FF0E", "．"},
        {"ideographic full stop U+3002", "。"},
        {"full-width asterisk U+FF0A", "＊"},
        {"full-width less-than sign U+FF1C", "＜"},
        {"full-width greater-than sign U+FF1E", "＞"},
        {"full-width A U+FF21", "Ａ"},
        {"full-width a U+FF41", "ａ"},
        {"e with acute accent", "é"},
        {"Greek alpha", "α"},
        {"Cyrillic a", "а"},
        {"CJK character", "密"},
    };
    for (const auto &[name, character] : misses)
        QTest::addRow("%s", name) << u8(character) << false;
}

// One character decides: "123456" with it added is strong enough exactly when the character
// is in the set. A weak password is refused with the status line, a warning box and its line.
void TestAdding::strengthSet()
{
    QFETCH(QString, added);
    QFETCH(bool, strong);

    AppHarness h;
    h.writeStore("[]");
    h.fillInsertBoxes(u8("alice"), u8("123456") + added, u8("r"));

    QCOMPARE(h.press("插入数据"), QString());

    if (strong) {
        QCOMPARE(h.transcript(), u8("密码状态：True\n数据插入完成\n"));
        QCOMPARE(storedRecords(h.storeBytes()).size(), std::size_t(1));
        QCOMPARE(secretOf(storedRecords(h.storeBytes()).front()), u8("123456") + added);
    } else {
        QCOMPARE(h.transcript(),
                 u8("密码状态：False\n[warning 警告|密码强度太低啦,最少含有一个字母或特殊字符]"
                    "密码强度太低啦,最少含有一个字母或特殊字符\n"));
        QCOMPARE(h.storeBytes(), QByteArray("[]"));
    }
}

void TestAdding::insertAllTwiceKeepsBothRecords()
{
    AppHarness h;
    h.writeStore("[]");
    h.fillInsertBoxes(u8("same"), u8("first!"), u8("one"));
    QCOMPARE(h.press("插入数据"), QString());
    const QByteArray once = h.storeBytes();
    h.fillInsertBoxes(u8("same"), u8("second!"), u8("two"));
    QCOMPARE(h.press("插入数据"), QString());
    const QByteArray twice = h.storeBytes();
    QVERIFY(twice.startsWith(once.chopped(1) + ", {\"keys\": "));
    QVERIFY(twice.endsWith(", \"inf\": \"two\"}]"));
    QCOMPARE(twice.count("\"username\": \"same\""), 2);
    QCOMPARE(h.consoleSinceMark(), u8("密码状态：True\n数据插入完成\n密码状态：True\n数据插入完成\n"));
    // Listing shows both, in store order.
    h.markConsole();
    h.press("所有数据");
    const QStringList rows = shownRows(h.app());
    QCOMPARE(rows.size(), 2);
    QVERIFY(rows[0].startsWith(u8("same|one|")));
    QVERIFY(rows[1].startsWith(u8("same|two|")));
}

void TestAdding::insertAllUsesFreshPads()
{
    AppHarness h;
    h.writeStore("[]");
    h.fillInsertBoxes(u8("u"), u8("samepassword"), u8("r"));
    h.press("插入数据");
    h.press("插入数据");
    h.press("所有数据");
    const QStringList rows = shownRows(h.app());
    QCOMPARE(rows.size(), 2);
    QVERIFY2(rows[0] != rows[1], "the same password masked twice gives different numbers");
}

void TestAdding::deleInsertEmptiesTheThreeBoxes()
{
    AppHarness h;
    h.fillInsertBoxes(u8("用户"), u8("secret!"), u8("注释"));
    h.setSearchText(u8("搜索"));
    QCOMPARE(h.press("删除插入框"), QString());
    QCOMPARE(h.app().username->text(), QString());
    QCOMPARE(h.app().password->text(), QString());
    QCOMPARE(h.app().inf->text(), QString());
    QCOMPARE(h.app().e->text(), u8("搜索")); // the search box is not one of them
    QCOMPARE(h.consoleSinceMark(), u8("已经清空输入框"));
    QVERIFY(h.boxes().shown.empty());
    QVERIFY(!h.storeExists()); // no store needed, none made
    // No line break: the next message continues the line.
    h.press("删除插入框");
    QCOMPARE(h.consoleSinceMark(), u8("已经清空输入框已经清空输入框"));
}

void TestAdding::pastedTextsAreStoredWhole_data()
{
    QTest::addColumn<int>("box"); // which box gets the long text: 0 username, 1 password, 2 remark, 3 search box
    QTest::newRow("username box") << 0;
    QTest::newRow("password box") << 1;
    QTest::newRow("remark box") << 2;
    QTest::newRow("search box") << 3;
}

// A text of 40,000 characters pasted with ctrl+V, more than QLineEdit's default maximum
// length of 32,767, is taken whole, and the record is stored with it whole.
void TestAdding::pastedTextsAreStoredWhole()
{
    QFETCH(int, box);
    QString pasted;
    for (int i = 0; pasted.size() < 40000; ++i)
        pasted += QStringLiteral("Ab1!%1.").arg(i);
    pasted.truncate(40000);

    AppHarness h;
    h.writeStore("[]");
    h.fillInsertBoxes(u8("name"), u8("secret!"), u8("note"));
    QLineEdit *boxes[] = {h.app().username, h.app().password, h.app().inf, h.app().e};
    QLineEdit *target = boxes[box];
    target->clear();
    QGuiApplication::clipboard()->setText(pasted);
    h.window().activateWindow();
    target->setFocus();
    QTest::keySequence(target, QKeySequence::Paste);
    QCOMPARE(target->text().size(), pasted.size());
    QCOMPARE(target->text(), pasted);
    if (box == 3)
        return;

    QCOMPARE(h.press("插入数据"), QString());
    QCOMPARE(h.consoleSinceMark(), u8("密码状态：True\n数据插入完成\n"));
    const QString store = QString::fromLatin1(h.storeBytes());
    const QRegularExpressionMatch match
        = QRegularExpression(
              QString::fromLatin1(
                  R"re(^\[\{"keys": ([0-9]+), "username": "([^"]*)", "password": ([0-9]+), "inf": "([^"]*)"\}\]$)re"))
              .match(store);
    QVERIFY2(match.hasMatch(), qPrintable(store.left(200)));
    QCOMPARE(match.captured(2), box == 0 ? pasted : u8("name"));
    QCOMPARE(match.captured(4), box == 2 ? pasted : u8("note"));
    const BigUInt pad = BigUInt::fromDecimal(match.captured(1).toStdString());
    const BigUInt masked = BigUInt::fromDecimal(match.captured(3).toStdString());
    QCOMPARE(QString::fromStdString(decrypt(masked, pad)), box == 1 ? pasted : u8("secret!"));
}

QTEST_MAIN(TestAdding)
#include "tst_adding.moc"
