// The first actions, driven through the buttons as a user would: adding a record,
// clearing the insert boxes, listing the records and the About box. Each case reads the pane, the boxes shown and the store's bytes.

#include "window_test_support.h"

#include "store/big_uint.h"
#include "store/masking.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QRegularExpression>
#include <QTest>
#include <QTreeView>

using namespace quillock;
using namespace quillock::testing;

namespace {

const QByteArray kOneRecord = R"([{"keys": 5, "username": "old", "password": 7, "inf": "\u6ce8\u91ca"}])";
const QByteArray kMissing = "<missing>"; // a store that does not exist

// Everything the user saw since the mark, in order: console text, with each message box
// shown where it came, as "[kind title|message]".
QString transcript(AppHarness &h)
{
    const QString since = h.consoleSinceMark();
    const qsizetype mark = h.console().size() - since.size();
    QString out;
    qsizetype done = 0;
    for (const ShownBox &box : h.boxes().shown) {
        const qsizetype at = std::clamp(box.consoleLength - mark, qsizetype(0), since.size());
        out += since.mid(done, at - done);
        done = at;
        const char *kind = box.kind == ShownBox::Info ? "info" : box.kind == ShownBox::Warning ? "warning" : "question";
        out += QStringLiteral("[%1 %2|%3]").arg(QLatin1String(kind), box.title, box.message);
    }
    return out + since.mid(done);
}

QString warning(const char *title, const char *message)
{
    return QStringLiteral("[warning %1|%2]").arg(u8(title), u8(message));
}

QStringList rowsOf(AppHarness &h)
{
    QStringList rows;
    QAbstractItemModel *model = h.app().tree->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < model->columnCount(); ++column)
            cells << model->index(row, column).data().toString();
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

} // namespace

class TestFirstActions : public QObject {
    Q_OBJECT

private slots:
    // Adding.
    void insertAll_data();
    void insertAll();
    void insertAllTwiceKeepsBothRecords();
    void insertAllUsesFreshPads();
    void deleInsertEmptiesTheThreeBoxes();
    void pastedTextsAreStoredWhole_data();
    void pastedTextsAreStoredWhole();

    // Listing.
    void listing_data();
    void listing();
    void listingAMissingStoreEmptiesTheList();
    void listingTwiceGivesTheSameRows();
    void listingShowsALongMaskedPasswordInFull();
    void listingHandsTheViewAtMost4096Characters_data();
    void listingHandsTheViewAtMost4096Characters();
    void hugeCellsAreCutForTheViewOnly();

    // About.
    void aboutBox();
};

// ---------------------------------------------------------------- adding

void TestFirstActions::insertAll_data()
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

    const auto row = [](const char *tag, const QByteArray &store, const QString &name, const QString &secret, const QString &remark,
                        bool answer, const QString &seen, bool appended, bool guarded = false) {
        QTest::newRow(tag) << store << name << secret << remark << answer << seen << appended << guarded;
    };
    row("empty username", kOneRecord, "", "abcdef!", u8("注释"), true, warning("Warning", "请输入用户名") + u8("请输入用户名\n"), false);
    row("empty username reported alone", kOneRecord, "", "1", "", true, warning("Warning", "请输入用户名") + u8("请输入用户名\n"), false);
    row("5 code points refused", kOneRecord, "alice", "abc!d", u8("r"), true, tooShort, false);
    row("5 code points of 2 UTF-16 units each refused", kOneRecord, "alice", u8("𝒜𝒜𝒜𝒜𝒜"), u8("r"), true, tooShort, false);
    row("empty password refused as short", kOneRecord, "alice", "", u8("r"), true, tooShort, false);
    row("6 code points pass", kOneRecord, "alice", "abc!de", u8("r"), true, inserted, true);
    row("6 code points to an empty store", "[]", "alice", "abcdef", u8("remark"), true, inserted, true);
    row("digits only: False", kOneRecord, "alice", "12345678", u8("r"), true, tooWeak, false);
    row("digits, spaces and other marks: False", kOneRecord, "alice", u8("1 2-3_4'5’6#"), u8("r"), true, tooWeak, false);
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
    row("quotation marks and backslashes", kOneRecord, u8("a\"b\\c"), u8("p\"w\\d!"), u8("say \"hi\" 𝒜"), true, inserted, true);
    row("missing store: status line, then the guard", kMissing, "alice", "abcdef!", u8("r"), true, u8("密码状态：True\n"), false, true);
}

void TestFirstActions::insertAll()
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

    QCOMPARE(transcript(h), seen);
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
        QRegularExpression::escape(QString::fromLatin1(prefix)) + QStringLiteral(R"(\{"keys": (0|[1-9][0-9]*), "username": )")
        + QRegularExpression::escape(QString::fromLatin1(storeString(name))) + QStringLiteral(R"(, "password": (0|[1-9][0-9]*), "inf": )")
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

void TestFirstActions::insertAllTwiceKeepsBothRecords()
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
    const QStringList rows = rowsOf(h);
    QCOMPARE(rows.size(), 2);
    QVERIFY(rows[0].startsWith(u8("same|one|")));
    QVERIFY(rows[1].startsWith(u8("same|two|")));
}

void TestFirstActions::insertAllUsesFreshPads()
{
    AppHarness h;
    h.writeStore("[]");
    h.fillInsertBoxes(u8("u"), u8("samepassword"), u8("r"));
    h.press("插入数据");
    h.press("插入数据");
    h.press("所有数据");
    const QStringList rows = rowsOf(h);
    QCOMPARE(rows.size(), 2);
    QVERIFY2(rows[0] != rows[1], "the same password masked twice gives different numbers");
}

void TestFirstActions::deleInsertEmptiesTheThreeBoxes()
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

void TestFirstActions::pastedTextsAreStoredWhole_data()
{
    QTest::addColumn<int>("box"); // which box gets the long text: 0 username, 1 password, 2 remark, 3 search box
    QTest::newRow("username box") << 0;
    QTest::newRow("password box") << 1;
    QTest::newRow("remark box") << 2;
    QTest::newRow("search box") << 3;
}

// A text of 40,000 characters pasted with ctrl+V, more than the toolkit's usual limit of
// 32,767 for a box, is taken whole, and the record is stored with it whole.
void TestFirstActions::pastedTextsAreStoredWhole()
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
    const QRegularExpressionMatch match =
        QRegularExpression(QString::fromLatin1(R"re(^\[\{"keys": ([0-9]+), "username": "([^"]*)", "password": ([0-9]+), "inf": "([^"]*)"\}\]$)re"))
            .match(store);
    QVERIFY2(match.hasMatch(), qPrintable(store.left(200)));
    QCOMPARE(match.captured(2), box == 0 ? pasted : u8("name"));
    QCOMPARE(match.captured(4), box == 2 ? pasted : u8("note"));
    const BigUInt pad = BigUInt::fromDecimal(match.captured(1).toStdString());
    const BigUInt masked = BigUInt::fromDecimal(match.captured(3).toStdString());
    QCOMPARE(QString::fromStdString(decrypt(masked, pad)), box == 1 ? pasted : u8("secret!"));
}

// ---------------------------------------------------------------- listing

void TestFirstActions::listing_data()
{
    QTest::addColumn<QByteArray>("store");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("empty store") << QByteArray("[]") << QStringList();
    QTest::newRow("hand-written empty store") << QByteArray(" [ ]\n") << QStringList();
    QTest::newRow("one record") << kOneRecord << QStringList{u8("old|注释|7")};
    QTest::newRow("same username twice, in store order")
        << QByteArray(R"([{"keys": 1, "username": "bob", "password": 22, "inf": "first"}, )"
                      R"({"keys": 3, "username": "amy", "password": 44, "inf": "middle"}, )"
                      R"({"keys": 5, "username": "bob", "password": 66, "inf": "second"}])")
        << QStringList{u8("bob|first|22"), u8("amy|middle|44"), u8("bob|second|66")};
    QTest::newRow("texts shown as they are")
        << QByteArray(R"([{"keys": 1, "username": "  a\"b  ", "password": 0, "inf": "\ud835\udc9c\u6ce8"}])")
        << QStringList{u8("  a\"b  |𝒜注|0")};
}

void TestFirstActions::listing()
{
    QFETCH(QByteArray, store);
    QFETCH(QStringList, rows);
    AppHarness h;
    h.writeStore(store);
    QCOMPARE(h.press("所有数据"), QString());
    QCOMPARE(h.consoleSinceMark(), u8("原表数据删除完成\n数据写入示完成\n"));
    QCOMPARE(rowsOf(h), rows);
    QVERIFY(h.boxes().shown.empty());
    QCOMPARE(h.storeBytes(), store); // read, never written
}

void TestFirstActions::listingAMissingStoreEmptiesTheList()
{
    AppHarness h;
    h.writeStore(kOneRecord);
    h.press("所有数据");
    QCOMPARE(rowsOf(h).size(), 1);
    h.app().tree->selectAll();
    QVERIFY(QFile::remove(h.folder() + QStringLiteral("/kernwl.ini")));
    h.markConsole();

    const QString diagnostic = h.press("所有数据");
    QVERIFY2(diagnostic.contains(QLatin1String("kernwl.ini")), qPrintable(diagnostic));
    QCOMPARE(h.consoleSinceMark(), u8("原表数据删除完成\n")); // the first line, not the second
    QCOMPARE(rowsOf(h), QStringList());
    QVERIFY(h.app().tree->selectionModel()->selectedRows().isEmpty());
    QVERIFY(h.boxes().shown.empty());
    QVERIFY(!h.storeExists());

    // The window carries on: with the store back, the next press lists it.
    h.writeStore(kOneRecord);
    h.markConsole();
    QCOMPARE(h.press("所有数据"), QString());
    QCOMPARE(rowsOf(h), QStringList{u8("old|注释|7")});
}

void TestFirstActions::listingTwiceGivesTheSameRows()
{
    AppHarness h;
    h.writeStore(R"([{"keys": 1, "username": "a", "password": 2, "inf": "x"}, {"keys": 3, "username": "b", "password": 4, "inf": "y"}])");
    h.press("所有数据");
    const QStringList once = rowsOf(h);
    h.press("所有数据");
    QCOMPARE(rowsOf(h), once);
    QCOMPARE(once.size(), 2);
    QCOMPARE(h.consoleSinceMark(), u8("原表数据删除完成\n数据写入示完成\n原表数据删除完成\n数据写入示完成\n"));
}

void TestFirstActions::listingShowsALongMaskedPasswordInFull()
{
    AppHarness h;
    h.writeStore("[]");
    const QString secret = u8("一个很长的密码，含有字母abcdefghij和数字1234567890！");
    h.fillInsertBoxes(u8("long"), secret, u8("r"));
    h.press("插入数据");
    h.press("所有数据");
    const QByteArray store = h.storeBytes();
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral(R"("password": ([0-9]+))")).match(QString::fromLatin1(store));
    QVERIFY(match.hasMatch());
    const QString digits = match.captured(1);
    QVERIFY(digits.size() > 100);
    const QString cell = h.app().tree->model()->index(0, 2).data().toString();
    QCOMPARE(cell, digits); // every digit, never the password
    QVERIFY(!cell.contains(secret));
    QCOMPARE(h.app().tree->columnWidth(2), 60);
}

void TestFirstActions::listingHandsTheViewAtMost4096Characters_data()
{
    QTest::addColumn<QString>("remark");
    QTest::addColumn<QString>("shown");

    const QString a4095(4095, QLatin1Char('a')), a4096(4096, QLatin1Char('a'));
    const QString ellipsis = u8("…");
    QTest::newRow("4,096 characters: whole") << a4096 << a4096;
    QTest::newRow("4,097 characters: cut, with an ellipsis") << a4096 + u8("b") << a4096 + ellipsis;
    QTest::newRow("a pair of UTF-16 units as the 4,096th character: whole") << a4095 + u8("𝒜") << a4095 + u8("𝒜");
    QTest::newRow("a pair as the 4,096th of more: kept whole") << a4095 + u8("𝒜𝒜") << a4095 + u8("𝒜") + ellipsis;
    QTest::newRow("a pair as the 4,097th: cut before it") << a4096 + u8("𝒜") << a4096 + ellipsis;
    QTest::newRow("three-byte characters") << QString(5000, QChar(0x6CE8)) << QString(4096, QChar(0x6CE8)) + ellipsis;
    QTest::newRow("a million characters") << QString(1000000, QLatin1Char('x')) << QString(4096, QLatin1Char('x')) + ellipsis;
}

// However long a cell, the view is given at most 4,096 characters of it to lay out, cut
// between two characters.
void TestFirstActions::listingHandsTheViewAtMost4096Characters()
{
    QFETCH(QString, remark);
    QFETCH(QString, shown);
    AppHarness h;
    h.writeStore(R"([{"keys": 1, "username": "u", "password": 2, "inf": )" + storeString(remark) + "}]");
    QCOMPARE(h.press("所有数据"), QString());
    QCOMPARE(h.app().tree->model()->index(0, 1).data().toString(), shown);
    QCOMPARE(h.app().tree->model()->index(0, 1).data(Qt::ToolTipRole), QVariant());
}

// Two hand-made records under one username whose ten-million-digit passwords differ only
// in their last digit: the view gets the same 4,096 digits of each, and each row still
// acts on its own record, since a row is matched by its whole cells.
void TestFirstActions::hugeCellsAreCutForTheViewOnly()
{
    const QByteArray digits(10000000 - 1, '7');
    AppHarness h;
    h.writeStore(R"([{"keys": 1, "username": "huge", "password": )" + digits + R"(1, "inf": "first"}, )"
                 R"({"keys": 1, "username": "huge", "password": )" + digits + R"(2, "inf": "second"}])");
    QCOMPARE(h.press("所有数据"), QString());
    QAbstractItemModel *model = h.app().tree->model();
    const QString shown = QString(4096, QLatin1Char('7')) + u8("…");
    QCOMPARE(model->index(0, 2).data().toString(), shown);
    QCOMPARE(model->index(1, 2).data().toString(), shown);

    for (int row : {1, 0}) {
        h.app().tree->selectionModel()->select(model->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QGuiApplication::clipboard()->clear();
        QCOMPARE(h.press("复制用户信息"), QString());
        QCOMPARE(QGuiApplication::clipboard()->text(), row == 0 ? u8("first") : u8("second"));
    }
}

// ---------------------------------------------------------------- about

void TestFirstActions::aboutBox()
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

QTEST_MAIN(TestFirstActions)
#include "tst_first_actions.moc"
