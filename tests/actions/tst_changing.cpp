// Changing ("修改") and deleting ("删除数据") a looked-up record.

#include "action_test_support.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

using namespace quillock;
using namespace quillock::testing;

namespace {

// The data functions compare captions with these constants by pointer, which works because their
// loops copy these very pointers. The test functions get the caption as a QByteArray and compare
// its text instead.
const char *const kModify = "修改";
const char *const kDelete = "删除数据";

// Travels through the data table as an int column, so nothingFound_data casts it to int and
// nothingFound switches on the int.
enum Cause { SearchBoxNoMatch, NoRowSelected, StaleRow };

// Keeps the order of the members, so comparing two of these lists checks both the names and their
// order.
std::vector<std::string> memberNames(const Record &record)
{
    std::vector<std::string> names;
    for (const JsonMember &m : record.members)
        names.push_back(m.name);
    return names;
}

// Gives the number as decimal text, which can be compared in full and also searched for in the raw
// bytes of the store.
QString decimalOf(const Record &record, std::string_view name)
{
    return QString::fromStdString(number_member(record, name).toDecimal());
}

// The whole console text of a change that went through: the lookup's lines, then
// "数据修改完成\n" and "数据存储完成，总用时" with the seconds in fixed point, exactly 15
// decimals, and "秒".
QRegularExpression changeLogged(const QString &lookup)
{
    // The pattern is anchored at both ends, so extra text before or after the expected log fails
    // the match. The fixed parts are escaped because the lookup text holds runs of asterisks,
    // which a pattern would read as quantifiers. Seconds such as 0.001234567890123 match, while
    // 0.5 does not.
    return QRegularExpression(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(lookup + u8("数据修改完成\n数据存储完成，总用时"))
        + QStringLiteral("[0-9]+\\.[0-9]{15}") + QRegularExpression::escape(u8("秒"))));
}

} // namespace

// Presses the change or delete button of an application set up by AppHarness and compares what is
// left behind: store bytes, scratch file, console text, message boxes and list rows. A slot whose
// name ends in _data fills a table, and Qt Test runs the slot of the same name once per row of it.
// Each test function builds its own harness, so no row depends on the one before.
class TestChanging : public QObject {
    Q_OBJECT

private slots:
    void modify_data();
    void modify();
    void modifyKeepsMembersInPlace();
    void remove_data();
    void remove();
    void nothingFound_data();
    void nothingFound();
    void storeUnreadableAtLookup_data();
    void storeUnreadableAtLookup();
    void storeLockedFromLookupToRewrite_data();
    void storeLockedFromLookupToRewrite();
    void failureBoxWaitsWithTheStoreFree_data();
    void failureBoxWaitsWithTheStoreFree();
    void scratchFileUnwritable();
};

void TestChanging::modify_data()
{
    QTest::addColumn<QString>("newName");
    QTest::addColumn<QString>("newSecret");
    QTest::addColumn<QString>("newRemark");
    QTest::addColumn<bool>("bySearchBox");

    // A null string stands for a box left empty. modify() then expects the old value of that
    // member to survive.
    const QString none;
    QTest::newRow("remark only") << none << none << "savings" << false;
    QTest::newRow("password only") << none << "N3w-secret" << none << false;
    QTest::newRow("username only") << "robert" << none << none << false;
    QTest::newRow("all three") << "robert"
                               << "N3w-secret"
                               << "savings" << false;
    QTest::newRow("all three, by search box") << "robert"
                                              << "N3w-secret"
                                              << "savings" << true;
    // Even with nothing to replace, the record goes through the whole rewrite: Alice, Bob, Carol
    // becomes Alice, Carol, Bob.
    QTest::newRow("all empty: still moved to the end") << none << none << none << false;
    QTest::newRow("all empty, by search box") << none << none << none << true;
    // A new password is not held to the rules for adding one.
    QTest::newRow("one-character password") << none << "~" << none << false;
    QTest::newRow("non-ASCII texts") << u8("鲍勃") << u8("新密码！x") << u8("银行") << false;
}

void TestChanging::modify()
{
    QFETCH(QString, newName);
    QFETCH(QString, newSecret);
    QFETCH(QString, newRemark);
    QFETCH(bool, bySearchBox);

    AppHarness harness;
    harness.writeStore(storeText({kAlice, kBob, kCarol}));
    // Rows count from zero, so row 1 is Bob. The search-box rows keep this selection and type the
    // same username, so both paths reach the same record and differ in the log alone.
    harness.selectRows({1});
    if (bySearchBox)
        harness.setSearchText(QStringLiteral("bob"));
    harness.fillInsertBoxes(newName, newSecret, newRemark);
    // Taken before the press, since the check at the end is that the press leaves the list as it
    // was.
    const auto rowsBefore = listRows(harness.app());

    const QString diagnostic = harness.press(kModify);

    QCOMPARE(diagnostic, QString());
    QVERIFY(harness.boxes().shown.empty());
    // The two lookups end differently: the search-box text stops right after the username, the
    // selection text ends with a line feed. In the first case the log therefore runs on as
    // "bob数据修改完成" within one line.
    const QString lookup = bySearchBox
        ? u8("调用搜索数据函数\n调用输入框中数据数据搜索成功，用户名匹配成功，匹配到的用户名为：bob")
        : u8("调用搜索数据函数\n**********执行成功***********\n数据定位中*********\n"
             "数据搜索成功，定位成功\n数据搜索成功，用户名匹配成功，匹配到的用户名为：bob\n");
    const QString console = harness.consoleSinceMark();
    QVERIFY2(changeLogged(lookup).match(console).hasMatch(), qPrintable(console));

    // Moved to the end; the other records are written back as they were.
    const std::vector<Record> stored = storedRecords(harness.storeBytes());
    // Must come before the access to stored[2]: QCOMPARE leaves the function on a mismatch, so a
    // shorter store cannot lead to an index out of range.
    QCOMPARE(stored.size(), std::size_t(3));
    const Record &changed = stored[2];
    // The expected bytes are built from the changed record as read back, so this proves the order,
    // the layout and the untouched neighbours, but not the new values. Those are checked one by
    // one below.
    QCOMPARE(harness.storeBytes(), storeText({kAlice, kCarol, changed}));
    QVERIFY(memberNames(changed) == memberNames(kBob));
    // An empty box means "keep": with no new name the username stays "bob", and with no new remark
    // the remark stays "bank".
    QCOMPARE(textOf(changed, member::username), newName.isEmpty() ? QStringLiteral("bob") : newName);
    QCOMPARE(textOf(changed, member::inf), newRemark.isEmpty() ? QStringLiteral("bank") : newRemark);
    // The password and keys members belong together. Without a new password both numbers must stay
    // exactly as they were; with one, the stored pair must yield the new password and neither old
    // number may remain in the store.
    if (newSecret.isEmpty()) {
        QCOMPARE(decimalOf(changed, member::password), decimalOf(kBob, member::password));
        QCOMPARE(decimalOf(changed, member::keys), decimalOf(kBob, member::keys));
    } else {
        QCOMPARE(secretOf(changed), newSecret);
        // The old pair survives only in the scratch file.
        for (std::string_view name : {member::password, member::keys})
            QVERIFY(!harness.storeBytes().contains(decimalOf(kBob, name).toLatin1()));
    }
    // The scratch file holds the one record as it was before the change, not the whole store.
    QCOMPARE(harness.scratchBytes(), recordText(kBob));

    QVERIFY(listRows(harness.app()) == rowsBefore); // the list is not refreshed
    QVERIFY(!harness.console().contains(kBobSecret));
    // Skipped when no password was typed, because every string contains the empty string and the
    // check would then fail.
    if (!newSecret.isEmpty())
        QVERIFY(!harness.console().contains(newSecret));
}

// A hand-written record keeps its member order and the members this program does not use;
// only the values of the changed members are replaced.
void TestChanging::modifyKeepsMembersInPlace()
{
    // Chosen to show what a rewrite could damage: an unknown member with nested values, a number
    // with a trailing zero (2.50), keys placed before password, and line breaks between the
    // members.
    const QByteArray dora
        = "{\n  \"username\": \"dora\",\n  \"extra\": [1, {\"x\": null}, 2.50],\n  \"inf\": \"old\",\n"
          "  \"keys\": 17,\n  \"password\": 99\n}";
    AppHarness harness;
    harness.writeStore("[\n" + dora + ",\n" + recordText(kBob) + "\n]\n");
    harness.selectRows({0});
    // The name box stays empty, so "dora" must survive while the remark and the password pair are
    // replaced.
    harness.fillInsertBoxes(QString(), QStringLiteral("Dora.pass"), QStringLiteral("new"));

    QCOMPARE(harness.press(kModify), QString());

    const std::vector<Record> stored = storedRecords(harness.storeBytes());
    QCOMPARE(stored.size(), std::size_t(2));
    QCOMPARE(secretOf(stored[1]), QStringLiteral("Dora.pass"));
    // Both numbers are read back from the store, so this text fixes the names, the order and the
    // spacing around them. That they yield the typed password was checked just above. The 2.50
    // must not come back as 2.5.
    const QByteArray changed
        = "{\"username\": \"dora\", \"extra\": [1, {\"x\": null}, 2.50], \"inf\": \"new\", \"keys\": "
        + decimalOf(stored[1], member::keys).toLatin1()
        + ", \"password\": " + decimalOf(stored[1], member::password).toLatin1() + "}";
    // Dora was first and is now last. The line breaks of the hand-written text are gone: the store
    // is written anew on a single line, with a comma and a blank between records.
    QCOMPARE(harness.storeBytes(), "[" + recordText(kBob) + ", " + changed + "]");
    // The old values 17, 99 and "old" are kept here, but in the compact layout, so the scratch
    // file is not a byte copy of the hand-written text.
    QCOMPARE(harness.scratchBytes(),
             QByteArray("{\"username\": \"dora\", \"extra\": [1, {\"x\": null}, 2.50], \"inf\": \"old\", "
                        "\"keys\": 17, \"password\": 99}"));
}

void TestChanging::remove_data()
{
    QTest::addColumn<QByteArray>("store");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("console"); // all the delete logs
    QTest::addColumn<QByteArray>("remaining");

    // Two records share the username alice, at rows 0 and 2, so a deletion going by username alone
    // would remove the wrong one in some of the rows below.
    const QByteArray twins = storeText({kAlice, kBob, kAliceWork});
    const QString deleted = u8("数据删除完成\n");
    // Spells the log out in full, whereas the other selection rows build theirs with
    // selectionMatch. A slip in that helper would thus not go unnoticed.
    QTest::newRow("selected row")
        << storeText({kAlice, kBob, kCarol}) << 1 << QString()
        << u8("调用搜索数据函数\n**********执行成功***********\n数据定位中*********\n数据搜索成功，定位成功\n"
              "数据搜索成功，用户名匹配成功，匹配到的用户名为：bob\n数据删除完成\n")
        << storeText({kAlice, kCarol});
    QTest::newRow("last row") << storeText({kAlice, kBob, kCarol}) << 2 << QString()
                              << selectionMatch(QStringLiteral("carol")) + deleted << storeText({kAlice, kBob});
    // Row 2 is selected, so the later alice must go and the first one stay. The log names just the
    // username and reads the same for both.
    QTest::newRow("second of one username selected")
        << twins << 2 << QString() << selectionMatch(QStringLiteral("alice")) + deleted << storeText({kAlice, kBob});
    QTest::newRow("first of one username selected")
        << twins << 0 << QString() << selectionMatch(QStringLiteral("alice")) + deleted
        << storeText({kBob, kAliceWork});
    // The typed username wins over the selection and finds the earlier record.
    QTest::newRow("one username in the search box")
        << twins << 2 << QStringLiteral("alice")
        << u8("调用搜索数据函数\n调用输入框中数据数据搜索成功，用户名匹配成功，匹配到的用户名为：alice数据删除完成\n")
        << storeText({kBob, kAliceWork});
    // Deleting the last record leaves an empty JSON array, not an empty file.
    QTest::newRow("only record") << storeText({kBob}) << 0 << QString()
                                 << selectionMatch(QStringLiteral("bob")) + deleted << QByteArray("[]");
}

void TestChanging::remove()
{
    QFETCH(QByteArray, store);
    QFETCH(int, row);
    QFETCH(QString, typed);
    QFETCH(QString, console);
    QFETCH(QByteArray, remaining);

    AppHarness harness;
    harness.writeStore(store);
    harness.selectRows({row});
    // An empty text leaves the selection in charge, which is what most rows of the table rely on.
    harness.setSearchText(typed);
    const auto rowsBefore = listRows(harness.app());

    const QString diagnostic = harness.press(kDelete);

    QCOMPARE(diagnostic, QString());
    QVERIFY(harness.boxes().shown.empty());
    QCOMPARE(harness.consoleSinceMark(), console);
    QCOMPARE(harness.storeBytes(), remaining);
    QVERIFY(listRows(harness.app()) == rowsBefore); // the list is not refreshed
    // Unlike a change, a delete puts no copy of the record into the scratch file.
    QVERIFY(!harness.scratchBytes().size());
}

void TestChanging::nothingFound_data()
{
    QTest::addColumn<QByteArray>("caption");
    QTest::addColumn<int>("cause");
    QTest::addColumn<bool>("lookalike");

    const struct {
        const char *name;
        Cause cause;
    } causes[]
        = {{"search box, no match", SearchBoxNoMatch}, {"no row selected", NoRowSelected}, {"stale row", StaleRow}};
    // Yields ten rows: for both buttons, three causes with the plain store and two with the
    // placeholder-like record. The stale row has no such variant, as its test replaces the store
    // after the selection.
    for (const char *caption : {kModify, kDelete}) {
        const char *action = caption == kModify ? "change" : "delete";
        for (const auto &cause : causes) {
            QTest::addRow("%s, %s", action, cause.name) << QByteArray(caption) << int(cause.cause) << false;
            // A hand-edited record that equals the placeholder must not be taken for the
            // record the lookup did not find.
            if (cause.cause != StaleRow)
                QTest::addRow("%s, %s, placeholder-like record stored", action, cause.name)
                    << QByteArray(caption) << int(cause.cause) << true;
        }
    }
}

// Nothing found: the store stays byte for byte as it was. A change still writes the
// placeholder to the scratch file and logs "数据修改完成\n" before reporting its own
// failure; a delete ends under the guard.
void TestChanging::nothingFound()
{
    QFETCH(QByteArray, caption);
    QFETCH(int, cause);
    QFETCH(bool, lookalike);

    AppHarness harness;
    std::vector<Record> records = {kAlice, kBob, kCarol};
    // Placed at index 1, between Alice and Bob, so that Alice is still row 0 for the case that
    // selects her.
    if (lookalike)
        records.insert(records.begin() + 1, placeholder_record());
    harness.writeStore(storeText(records));
    QString lookup;
    switch (cause) {
    case SearchBoxNoMatch:
        harness.selectRows({0});
        // The trailing blank must make the match fail. Alice is selected as well, which shows that
        // a failed search does not fall back on the selection.
        harness.setSearchText(QStringLiteral("alice "));
        lookup = searchBoxLookup() + u8("数据没有匹配成功，试试在超级列表框找到数据再搜索用户名哦");
        break;
    case NoRowSelected:
        harness.selectRows({});
        lookup = selectionLookup(0);
        break;
    case StaleRow:
        harness.selectRows({1});
        // Bob has to be selected first and removed from the store afterwards. The list still shows
        // his row, but the lookup finds no record for it.
        harness.writeStore(storeText({kAlice, kCarol}));
        lookup = selectionLookup(1) + u8("数据没有匹配成功，不要用模糊匹配，软件暂时不支持\n");
        break;
    }
    harness.fillInsertBoxes(QStringLiteral("robert"), QStringLiteral("N3w-secret"), QStringLiteral("savings"));
    // Read after the switch, because the stale-row case rewrites the store there.
    const QByteArray storeBefore = harness.storeBytes();
    const auto rowsBefore = listRows(harness.app());

    const QString diagnostic = harness.press(caption.constData());

    const auto &boxes = harness.boxes().shown;
    const bool modify = caption == kModify;
    // Without a selected row the lookup reports in a box of its own, and a failed change adds
    // another. A change thus shows two boxes in that case and one otherwise, a delete one or none.
    const std::size_t treeFocusReports = cause == NoRowSelected ? 1 : 0;
    QCOMPARE(boxes.size(), treeFocusReports + (modify ? 1 : 0));
    for (const ShownBox &box : boxes) {
        QCOMPARE(box.kind, ShownBox::Info);
        QCOMPARE(box.title, u8("函数报错>"));
    }
    QString expected = lookup;
    // The lookup's box is the first one shown, and its message is logged ahead of "数据修改完成". The
    // size check above guarantees that front() exists here.
    if (treeFocusReports)
        expected += boxes.front().message + QStringLiteral("\n");
    if (modify) {
        expected += u8("数据修改完成\n") + boxes.back().message + u8("\n");
        // The console had already reached its final length when the box appeared: the message is
        // logged before the box, and nothing follows it.
        QCOMPARE(boxes.back().consoleLength, harness.console().size());
        QCOMPARE(harness.scratchBytes(), recordText(placeholder_record()));
        QCOMPARE(diagnostic, QString());
    } else {
        // A lookup that failed has told why in its box; "nothing found" would add an untruth.
        QCOMPARE(diagnostic.isEmpty(), cause == NoRowSelected);
        QVERIFY(!QFile::exists(kScratchFile));
    }
    QCOMPARE(harness.consoleSinceMark(), expected);
    QCOMPARE(harness.storeBytes(), storeBefore);
    QVERIFY(listRows(harness.app()) == rowsBefore);
}

void TestChanging::storeUnreadableAtLookup_data()
{
    QTest::addColumn<QByteArray>("caption");
    QTest::addColumn<QByteArray>("store"); // null: no store file

    for (const char *caption : {kModify, kDelete}) {
        const char *action = caption == kModify ? "change" : "delete";
        // The null array marks the missing file. An empty but non-null one would make the test
        // write an empty store instead.
        QTest::addRow("%s, no store file", action) << QByteArray(caption) << QByteArray();
        QTest::addRow("%s, store is not JSON", action) << QByteArray(caption) << QByteArray("[{\"username\": \"bob\",");
    }
}

// A failing read on the search-box path ends the action under the guard before anything,
// the scratch file included, is written.
void TestChanging::storeUnreadableAtLookup()
{
    QFETCH(QByteArray, caption);
    QFETCH(QByteArray, store);

    AppHarness harness;
    if (!store.isNull())
        harness.writeStore(store);
    harness.setSearchText(QStringLiteral("bob"));
    harness.fillInsertBoxes(QStringLiteral("robert"), QStringLiteral("N3w-secret"), QStringLiteral("savings"));

    const QString diagnostic = harness.press(caption.constData());

    QVERIFY(!diagnostic.isEmpty());
    QVERIFY(harness.boxes().shown.empty());
    // The log stops after the opening lines of the lookup, with neither a match nor a "no match"
    // text, since the read failed before any comparison.
    QCOMPARE(harness.consoleSinceMark(), searchBoxLookup());
    QCOMPARE(harness.storeExists(), !store.isNull());
    // Qt treats a null and an empty QByteArray as equal, so this holds for the missing file too.
    // The storeExists check above is what tells the two apart.
    QCOMPARE(harness.storeBytes(), store);
    QVERIFY(!QFile::exists(kScratchFile));
}

void TestChanging::storeLockedFromLookupToRewrite_data()
{
    QTest::addColumn<QByteArray>("caption");
    QTest::addColumn<bool>("bySearchBox");
    // Two buttons times two ways of lookup give four rows.
    for (const char *caption : {kModify, kDelete})
        for (bool bySearchBox : {false, true})
            QTest::addRow("%s, %s", caption == kModify ? "change" : "delete",
                          bySearchBox ? "search box" : "selected row")
                << QByteArray(caption) << bySearchBox;
}

// Changing and deleting look the record up in the very reading they rewrite the store
// from, holding the store's lock from the lookup on: another change of the store made
// meanwhile (here an add of another copy of the program) cannot slip in between to be
// lost, and has to wait until the action is done.
void TestChanging::storeLockedFromLookupToRewrite()
{
    QFETCH(QByteArray, caption);
    QFETCH(bool, bySearchBox);

    AppHarness harness;
    harness.writeStore(storeText({kAlice, kBob, kCarol}));
    harness.selectRows({1});
    if (bySearchBox)
        harness.setSearchText(QStringLiteral("bob"));
    harness.fillInsertBoxes(QString(), QString(), QStringLiteral("savings"));
    const QString storePath = QDir(harness.folder()).filePath(kStoreFile);
    // Declared ahead of the hook, whose lambda writes to it by reference.
    QString meanwhile;
    // The match text is logged after the lookup and before the rewrite, which is exactly the
    // moment to try a competing add. The zero wait makes that add give its answer at once. A busy
    // store becomes "busy", and another Error puts its own text into the comparison below, where
    // it explains the failure.
    OnConsoleText hook(harness.app(), u8("数据搜索成功，用户名匹配成功，匹配到的用户名为：bob"), [&] {
        try {
            append_record(system_file_system(), kDave, storePath, std::chrono::milliseconds(0));
            meanwhile = QStringLiteral("added");
        } catch (const Error &e) {
            meanwhile = e.kind() == Error::Kind::StoreBusy ? QStringLiteral("busy") : QString::fromUtf8(e.what());
        }
    });

    const QString diagnostic = harness.press(caption.constData());

    // Separates "the match text never came up" from "the add had another outcome".
    QVERIFY(hook.fired);
    QCOMPARE(meanwhile, QStringLiteral("busy"));
    QCOMPARE(diagnostic, QString());
    QVERIFY(harness.boxes().shown.empty());
    const QString lookup = bySearchBox ? searchBoxMatch(QStringLiteral("bob")) : selectionMatch(QStringLiteral("bob"));
    // The boxes hold just a new remark, so the expected record is Bob with inf replaced. The log
    // is compared for the delete alone, as that of a change ends in a running time that varies;
    // modify() checks it with a pattern.
    if (caption == kModify) {
        Record changed = kBob;
        changed.set(member::inf, JsonValue::string("savings"));
        QCOMPARE(harness.storeBytes(), storeText({kAlice, kCarol, changed}));
    } else {
        QCOMPARE(harness.storeBytes(), storeText({kAlice, kCarol}));
        QCOMPARE(harness.consoleSinceMark(), lookup + u8("数据删除完成\n"));
    }
    // Once the action is done, the store is free for the next change.
    append_record(system_file_system(), kDave, storePath, std::chrono::milliseconds(0));
    // Dropping the first character takes away the opening bracket and leaves Dave's record with
    // the closing one, so this checks that he is the last record in the store.
    QVERIFY(harness.storeBytes().endsWith(storeText({kDave}).mid(1)));
}

void TestChanging::failureBoxWaitsWithTheStoreFree_data()
{
    QTest::addColumn<QByteArray>("store"); // as the lookup reads it
    QTest::addColumn<bool>("rowSelected");
    QTest::addColumn<QString>("searchText");
    QTest::addColumn<int>("boxes");

    const QByteArray stored = storeText({kAlice, kBob, kCarol});
    // Two boxes: one from the lookup, which has no row to work with, and one from the change
    // itself.
    QTest::newRow("no row selected") << stored << false << QString() << 2;
    QTest::newRow("the selected row's record is gone") << storeText({kAlice, kCarol}) << true << QString() << 1;
    QTest::newRow("no match for the search box") << stored << true << QStringLiteral("bobby") << 1;
    // With a selected row, an unreadable store is reported in a box and the change then adds its
    // own, hence two. The search-box path differs: there the same damage ends the action with a
    // diagnostic and no box.
    QTest::newRow("the store is not JSON when the row is looked up")
        << QByteArray("[{\"username\": \"bob\",") << true << QString() << 2;
}

// A change whose lookup fails tells the user in boxes that wait for them; meanwhile the
// store is free: another copy of the program changes it at once rather than waiting and
// being refused as busy.
void TestChanging::failureBoxWaitsWithTheStoreFree()
{
    QFETCH(QByteArray, store);
    QFETCH(bool, rowSelected);
    QFETCH(QString, searchText);
    QFETCH(int, boxes);

    AppHarness harness;
    // A readable store comes first so that a row can be selected. The store under test replaces it
    // afterwards, which lets the lookup meet a missing record or broken JSON.
    harness.writeStore(storeText({kAlice, kBob, kCarol}));
    if (rowSelected)
        harness.selectRows({1});
    else
        harness.selectRows({});
    harness.writeStore(store);
    harness.setSearchText(searchText);
    harness.fillInsertBoxes(QString(), QString(), QStringLiteral("savings"));
    const QString storePath = QDir(harness.folder()).filePath(kStoreFile);
    QStringList meanwhile;
    // Runs while a box is open and tries to take the store's lock without waiting. The lock object
    // lives inside the try block and is released at its end, so the next box can try again and the
    // action is not hindered.
    harness.boxes().whileShown = [&](const ShownBox &) {
        try {
            const LockedStore other(system_file_system(), storePath, std::chrono::milliseconds(0));
            // A store opened without a real lock gives a different text, so the test cannot pass
            // where locking has no effect.
            meanwhile << (other.locked() ? QStringLiteral("locked") : QStringLiteral("no locks here"));
        } catch (const Error &e) {
            meanwhile << (e.kind() == Error::Kind::StoreBusy ? QStringLiteral("busy") : QString::fromUtf8(e.what()));
        }
    };

    const QString diagnostic = harness.press(kModify);

    QCOMPARE(diagnostic, QString());
    QCOMPARE(int(harness.boxes().shown.size()), boxes);
    // Expects one "locked" per box: a row with 2 boxes needs the list "locked", "locked". A single
    // "busy" would mean the action still held the store while its box was open.
    QCOMPARE(meanwhile, QStringList(qsizetype(boxes), QStringLiteral("locked")));
    QCOMPARE(harness.storeBytes(), store);
}

// The change stops at the scratch file: nothing is reported as changed or stored.
void TestChanging::scratchFileUnwritable()
{
    AppHarness harness;
    harness.writeStore(storeText({kAlice, kBob}));
    // A folder with the scratch file's name makes writing that file fail, without any need to
    // alter permissions.
    QVERIFY(QDir(harness.folder()).mkdir(kScratchFile));
    harness.selectRows({1});
    harness.fillInsertBoxes(QStringLiteral("robert"), QString(), QString());
    const QByteArray storeBefore = harness.storeBytes();

    // The failure is told in a box, so the diagnostic stays empty, as with a change that found
    // nothing.
    QCOMPARE(harness.press(kModify), QString());

    QCOMPARE(harness.boxes().shown.size(), std::size_t(1));
    const ShownBox &box = harness.boxes().shown.front();
    QCOMPARE(box.title, u8("函数报错>"));
    QVERIFY2(box.message.contains(kScratchFile), qPrintable(box.message));
    // The log goes from the match straight to the error message, without "数据修改完成".
    QCOMPARE(harness.consoleSinceMark(), selectionMatch(QStringLiteral("bob")) + box.message + QStringLiteral("\n"));
    // The scratch file comes before the rewrite, so a failure there leaves the store with its old
    // bytes.
    QCOMPARE(harness.storeBytes(), storeBefore);
}

// Supplies main(). The include after it is needed because the Q_OBJECT class is defined in a
// source file, so its generated code has to be compiled along with it.
QTEST_MAIN(TestChanging)
#include "tst_changing.moc"
