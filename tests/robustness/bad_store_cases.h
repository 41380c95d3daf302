#pragma once

// The table of the bad-store tests: stores the program can meet (missing, damaged, edited by
// hand, very large), the buttons pressed against them, and what each press must do. Whatever
// the store holds, the window carries on, the user is told what went wrong, and the store
// keeps every byte unless the action succeeded.

#include "app_harness.h"
#include "list_rows.h"
#include "robustness_support.h"

#include "store/records/big_uint.h"
#include "store/records/masking.h"

#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTest>

#include <optional>
#include <vector>

namespace quillock::testing {

// What the insert boxes hold for every action: "插入数据" adds them, "修改" changes to them.
constexpr char kNewName[] = "newuser";
constexpr char kNewSecret[] = "abcdef1";
constexpr char kNewRemark[] = "new remark";

// The record the lookups look for.
constexpr char kName[] = "alice";
constexpr char kRemark[] = "remark";
constexpr char kSecret[] = "hunter2!";

const QString kStoreName = QStringLiteral("kernwl.ini");
const QString kClipboardBefore = QStringLiteral("what the clipboard held before");

struct Mask {
    QByteArray keys;
    QByteArray password;
};

// The pad and masked value of kSecret, drawn once per run.
inline const Mask &secretMask()
{
    static const Mask mask = [] {
        const MaskedPassword masked = encrypt(kSecret);
        return Mask{QByteArray::fromStdString(masked.pad.toDecimal()),
                    QByteArray::fromStdString(masked.masked.toDecimal())};
    }();
    return mask;
}

inline QByteArray goodRecord()
{
    return recordText(secretMask().keys, jsonString(kName), secretMask().password, jsonString(kRemark));
}

// What a lookup that finds nothing leaves in the scratch file: the placeholder record.
inline QByteArray placeholderText()
{
    const QByteArray text = jsonString("\\u53d1\\u751f\\u9519\\u8bef");
    return "{\"username\": " + text + ", \"password\": " + text + ", \"keys\": " + text + ", \"inf\": " + text + '}';
}

enum class Kind { Missing, Folder, Unreadable, Readable };

struct BadStore {
    QByteArray name;
    Kind kind = Kind::Readable;
    QString fault; // Missing, Folder, Unreadable: the failure description, in the window's language
    QByteArray bytes;
    // Readable: the elements before the record the lookups find, that record, the elements after it.
    QByteArray before, target, after;
    int targetRow = 0; // the target's row in the list
    int rows = 1;      // how many rows the list shows
    QString searchText = QString::fromLatin1(kName);
    bool searchFinds = true; // whether the search box path finds the target
    QStringList row;         // the target's cells: username, remark, masked password
    QStringList nextRow;     // the cells of the row after the target's, where there is one
    QString unmaskFault;     // non-empty: the target's password cannot be unmasked, and this is the description
    QStringList changedMembers = {"keys", "username", "password", "inf"}; // the target's members after a change
};

inline BadStore absent(const char *name, Kind kind, const QString &fault)
{
    BadStore store;
    store.name = name;
    store.kind = kind;
    store.fault = fault;
    return store;
}

inline BadStore unreadable(const char *name, const QByteArray &bytes, const QString &fault)
{
    BadStore store;
    store.name = name;
    store.kind = Kind::Unreadable;
    store.bytes = bytes;
    store.fault = fault;
    return store;
}

inline BadStore readable(const char *name, const QByteArray &before, const QByteArray &target, const QByteArray &after)
{
    BadStore store;
    store.name = name;
    store.before = before;
    store.target = target;
    store.after = after;
    store.bytes = storeText({before, target, after});
    store.row = {QString::fromLatin1(kName), QString::fromLatin1(kRemark), QString::fromLatin1(secretMask().password)};
    return store;
}

// A record like the good one with one member's value replaced by hand.
inline QByteArray withKeys(const QByteArray &keys)
{
    return recordText(keys, jsonString(kName), secretMask().password, jsonString(kRemark));
}

// Every store but the large one.
inline std::vector<BadStore> makeSmallStores()
{
    const Mask &mask = secretMask();
    std::vector<BadStore> stores;
    stores.push_back(absent("missing", Kind::Missing, QStringLiteral("kernwl.ini：文件不存在")));
    stores.push_back(
        absent("a folder in its place", Kind::Folder, QStringLiteral("kernwl.ini：是一个文件夹，不是文件")));
    stores.push_back(unreadable("empty", QByteArray(), QStringLiteral("kernwl.ini：第 0 字节处的 JSON 不完整")));
    stores.push_back(unreadable("object", "{}", QStringLiteral("kernwl.ini：最外层不是数组")));
    stores.push_back(unreadable("unclosed array", "[", QStringLiteral("kernwl.ini：第 1 字节处的 JSON 不完整")));
    stores.push_back(unreadable("byte-order mark", "\xEF\xBB\xBF[]",
                                QStringLiteral("kernwl.ini：以字节顺序标记（BOM）开头，JSON 文本不允许这样")));
    const QByteArray badUtf8 = storeText({recordText(mask.keys, "\"al\xFFice\"", mask.password, jsonString(kRemark))});
    stores.push_back(
        unreadable("invalid UTF-8 in a string", badUtf8,
                   QStringLiteral("kernwl.ini：第 %1 字节处不是有效的 UTF-8").arg(badUtf8.indexOf('\xFF'))));
    stores.push_back(unreadable(
        "lone surrogate escape", "[\"\\ud800\"]",
        QStringLiteral("kernwl.ini：第 8 字节处有一个不成对的 UTF-16 代理项转义（如 \\ud800），无法作为文本保存")));
    stores.push_back(unreadable("escape without its hexadecimal digits", R"(["\u12G4"])",
                                QStringLiteral("kernwl.ini：第 6 字节处的 \\u 转义后面应是四位十六进制数字")));
    stores.push_back(unreadable("exponent beyond the reader's range", "[1e9999999999]",
                                QStringLiteral("kernwl.ini：第 12 字节处的数字指数过大")));
    stores.push_back(unreadable("NUL after the array", QByteArray("[]\0", 3),
                                QStringLiteral("kernwl.ini：第 2 字节处在 JSON 值之后还有多余的内容")));
    stores.push_back(unreadable("200000 nested arrays", QByteArray(200'000, '[') + QByteArray(200'000, ']'),
                                QStringLiteral("kernwl.ini：第 1000 字节处的 JSON 嵌套超过 1000 层")));

    // Elements that are not records, and values no program writes, all kept as they stand.
    // The object after the record shows its missing members as empty cells and its
    // remark, which is not text, as its JSON text.
    BadStore mixed
        = readable("number, string and null beside a record", "123456789012345678901234567890, \"s\", null",
                   goodRecord(), "-1.50e+3, true, false, [[], {\"a\": [1]}], {\"inf\": [\"a\", 1.0], \"extra\": null}");
    mixed.rows = 2;
    mixed.nextRow = QStringList{QString(), QStringLiteral("[\"a\", 1.0]"), QString()};
    stores.push_back(mixed);

    BadStore noKeys
        = readable("record without keys", "",
                   "{\"username\": \"alice\", \"password\": " + mask.password + ", \"inf\": \"remark\"}", "");
    noKeys.unmaskFault = QStringLiteral("kernwl.ini：用户名为“alice”的记录的密码无法还原：记录没有“keys”成员");
    noKeys.changedMembers = QStringList{"username", "password", "inf", "keys"};
    stores.push_back(noKeys);

    BadStore numberName
        = readable("username is a number", "", recordText(mask.keys, "42", mask.password, jsonString(kRemark)), "");
    numberName.searchText = QStringLiteral("42");
    numberName.searchFinds = false; // a number is not the text typed into the search box
    numberName.row[0] = QStringLiteral("42");
    stores.push_back(numberName);

    for (const auto &[name, keys] :
         {std::pair{"keys as text", jsonString(mask.keys)}, std::pair{"keys negative", QByteArray("-5")},
          std::pair{"keys 1.5", QByteArray("1.5")}}) {
        BadStore store = readable(name, "", withKeys(keys), "");
        store.unmaskFault = QStringLiteral("kernwl.ini：用户名为“alice”的记录的密码无法还原：记录的“keys”不是非负整数");
        stores.push_back(store);
    }

    BadStore notUtf8
        = readable("masked value not UTF-8", "", recordText("0", jsonString(kName), "255", jsonString(kRemark)), "");
    notUtf8.row[2] = QStringLiteral("255");
    notUtf8.unmaskFault
        = QStringLiteral("kernwl.ini：用户名为“alice”的记录的密码无法还原：还原出的密码不是有效的 UTF-8 文本");
    stores.push_back(notUtf8);

    return stores;
}

// 50 MB of generated records with the target three quarters of the way in.
inline BadStore makeLargeStore()
{
    constexpr int kBefore = 360'000;
    constexpr int kAfter = 120'000;
    BadStore large = readable("50 MB of records", generatedRecords(kBefore, 0, 17), goodRecord(),
                              generatedRecords(kAfter, kBefore, 71));
    large.targetRow = kBefore;
    large.rows = kBefore + 1 + kAfter;
    return large;
}

enum class Action {
    AllData,
    Insert,
    Search,
    ClearSearch,
    ClearInsert,
    Show,
    CopyPassword,
    CopyUsername,
    CopyRemark,
    Delete,
    Modify,
    About
};
enum class Via { Nothing, SearchBox, SelectedRow };

struct Press {
    const char *label;
    const char *caption;
    Action action;
    Via via;
};

const Press kPresses[] = {
    {"所有数据", "所有数据", Action::AllData, Via::Nothing},
    {"插入数据", "插入数据", Action::Insert, Via::Nothing},
    {"搜索", "搜索", Action::Search, Via::SearchBox},
    {"删除搜索框", "删除搜索框", Action::ClearSearch, Via::Nothing},
    {"删除插入框", "删除插入框", Action::ClearInsert, Via::Nothing},
    {"显示密码", "显示密码", Action::Show, Via::SelectedRow},
    {"复制密码 by search box", "复制密码", Action::CopyPassword, Via::SearchBox},
    {"复制密码 by row", "复制密码", Action::CopyPassword, Via::SelectedRow},
    {"复制用户名 by search box", "复制用户名", Action::CopyUsername, Via::SearchBox},
    {"复制用户名 by row", "复制用户名", Action::CopyUsername, Via::SelectedRow},
    {"复制用户信息 by search box", "复制用户信息", Action::CopyRemark, Via::SearchBox},
    {"复制用户信息 by row", "复制用户信息", Action::CopyRemark, Via::SelectedRow},
    {"删除数据 by search box", "删除数据", Action::Delete, Via::SearchBox},
    {"删除数据 by row", "删除数据", Action::Delete, Via::SelectedRow},
    {"修改 by search box", "修改", Action::Modify, Via::SearchBox},
    {"修改 by row", "修改", Action::Modify, Via::SelectedRow},
    {"关于软件", "关于软件", Action::About, Via::Nothing},
};

enum class StoreAfter {
    Unchanged, // byte for byte, and a missing store stays missing
    Appended,  // the new record after every element as it was
    Removed,   // the target gone, every other element as it was
    Moved,     // the target changed and at the end, every other element as it was
};

struct Outcome {
    QStringList stderrHas; // what the guard's diagnostic says; none: nothing on the standard error stream
    bool consoleSilent = false;
    QStringList consoleHas; // logged in this order
    QStringList consoleLacks;
    QStringList boxTitles;    // exactly these boxes, in this order
    QStringList lookupBoxHas; // what the first "函数报错>" box, the lookup's own report, says
    StoreAfter storeAfter = StoreAfter::Unchanged;
    QString clipboard = kClipboardBefore;
    std::optional<QString> searchBox; // none: not checked
    int listRows = -1;                // -1: not checked
    bool insertBoxesCleared = false;
    std::optional<QByteArray> scratch; // "tem.ini" afterwards (empty: not written); none: not checked
};

} // namespace quillock::testing

Q_DECLARE_METATYPE(const quillock::testing::BadStore *)
Q_DECLARE_METATYPE(const quillock::testing::Press *)
Q_DECLARE_METATYPE(quillock::testing::Outcome)

namespace quillock::testing {

// What pressing the button does with this store.
inline Outcome expected(const BadStore &store, const Press &press)
{
    Outcome o;
    const bool readable = store.kind == Kind::Readable;
    const QStringList storeFault = {store.fault};
    // The action guard's line: the program's name, then the description.
    const auto failsOnStore = [&] { o.stderrHas = QStringList{QStringLiteral("quillock: ") + store.fault}; };

    switch (press.action) {
    case Action::AllData:
        o.consoleHas << u8("原表数据删除完成\n");
        if (readable) {
            o.consoleHas << u8("数据写入示完成\n");
            o.listRows = store.rows;
        } else {
            o.consoleLacks << u8("数据写入示完成\n");
            o.listRows = 0;
            failsOnStore();
        }
        return o;
    case Action::Insert:
        o.consoleHas << u8("密码状态：True\n");
        if (readable) {
            o.consoleHas << u8("数据插入完成\n");
            o.storeAfter = StoreAfter::Appended;
        } else {
            o.consoleLacks << u8("数据插入完成\n");
            failsOnStore();
        }
        return o;
    case Action::ClearSearch:
        o.consoleHas << u8("已经清空输入框");
        o.searchBox = QString();
        return o;
    case Action::ClearInsert:
        o.consoleHas << u8("已经清空输入框");
        o.insertBoxesCleared = true;
        return o;
    case Action::About:
        o.consoleSilent = true;
        o.boxTitles << u8("我是Tovan");
        return o;
    default:
        break;
    }

    // The rest look a record up first.
    bool found = false;
    bool lookupFailed = false; // and told the user why: the action adds nothing
    if (press.action == Action::Show)
        o.consoleHas << u8("跳转函数实现\n") << u8("已经清空输入框");
    o.consoleHas << u8("调用搜索数据函数\n");
    if (press.via == Via::SelectedRow) {
        o.consoleHas << u8("**********执行成功***********\n") << u8("数据定位中*********\n")
                     << u8("数据搜索成功，定位成功\n");
        if (readable) {
            found = true;
            o.consoleHas << u8("数据搜索成功，用户名匹配成功，匹配到的用户名为：") + store.row[0] + QLatin1Char('\n');
        } else {
            // The lookup reports the store's fault itself and goes on with nothing found.
            lookupFailed = true;
            o.consoleHas << store.fault;
            o.boxTitles << u8("函数报错>");
            o.lookupBoxHas = storeFault;
        }
    } else {
        o.consoleHas << u8("调用输入框中数据");
        o.searchBox = store.searchText;
        if (!readable) {
            // The lookup's read fails and ends the action before it did anything.
            failsOnStore();
            o.consoleLacks << u8("数据搜索成功，用户名匹配成功，匹配到的用户名为：")
                           << u8("数据没有匹配成功，试试在超级列表框找到数据再搜索用户名哦")
                           << u8("^^^^***密码复制成功***^^^^\n") << u8("\n********复制用户名成功********\n")
                           << u8("\n********复制备注成功********\n") << u8("数据删除完成\n") << u8("数据修改完成\n");
            if (press.action == Action::Modify)
                o.scratch = QByteArray();
            return o;
        }
        found = store.searchFinds;
        o.consoleHas << (found ? u8("数据搜索成功，用户名匹配成功，匹配到的用户名为：") + store.searchText
                               : u8("数据没有匹配成功，试试在超级列表框找到数据再搜索用户名哦"));
    }

    switch (press.action) {
    case Action::Search:
        break;
    case Action::Show:
    case Action::CopyPassword:
        if (found && store.unmaskFault.isEmpty()) {
            if (press.action == Action::Show) {
                o.searchBox = QString::fromLatin1(kSecret);
            } else {
                o.consoleHas << u8("^^^^***密码复制成功***^^^^\n");
                o.clipboard = QString::fromLatin1(kSecret);
            }
        } else {
            // A record that cannot be unmasked is the store's fault; with no record found the
            // lookup has already told the user why; one that failed told the fault, once.
            if (found)
                o.stderrHas = QStringList{QStringLiteral("quillock: ") + store.unmaskFault};
            else if (!lookupFailed)
                o.stderrHas = QStringList{QStringLiteral("quillock: 没有找到记录，所以没有可复制或显示的内容")};
            o.consoleLacks << u8("^^^^***密码复制成功***^^^^\n");
            if (press.action == Action::Show)
                o.searchBox = QString();
        }
        break;
    case Action::CopyUsername:
    case Action::CopyRemark: {
        const bool name = press.action == Action::CopyUsername;
        if (found) {
            const QString cell = store.row[name ? 0 : 1];
            o.consoleHas << (name ? u8("\n********复制用户名成功********\n") : u8("\n********复制备注成功********\n"))
                         << (name ? u8("复制的用户名为") : u8("复制的备注信息为")) + cell + QStringLiteral("\n\n");
            o.clipboard = cell;
        } else {
            // Nothing found: nothing is copied, not even the placeholder's text.
            if (!lookupFailed)
                o.stderrHas = QStringList{QStringLiteral("quillock: 没有找到记录，所以没有可复制或显示的内容")};
            o.consoleLacks << (name ? u8("\n********复制用户名成功********\n")
                                    : u8("\n********复制备注成功********\n"));
        }
        break;
    }
    case Action::Delete:
        if (found) {
            o.consoleHas << u8("数据删除完成\n");
            o.storeAfter = StoreAfter::Removed;
        } else {
            if (!lookupFailed)
                o.stderrHas = QStringList{QStringLiteral("quillock: 没有找到记录，所以没有删除任何数据")};
            o.consoleLacks << u8("数据删除完成\n");
        }
        break;
    case Action::Modify:
        o.consoleHas << u8("数据修改完成\n");
        if (found) {
            o.consoleHas << u8("数据存储完成，总用时");
            o.storeAfter = StoreAfter::Moved;
            o.scratch = store.target; // the record as it was, in the same text form
        } else {
            // With nothing found there is nothing to change: the change reports that itself.
            o.consoleHas << QStringLiteral("没有找到记录，所以没有修改任何数据\n");
            o.consoleLacks << u8("数据存储完成，总用时");
            o.boxTitles << u8("函数报错>");
            o.scratch = placeholderText();
        }
        break;
    default:
        Q_UNREACHABLE();
    }
    return o;
}

// The first of `parts` not found in `text` after the ones before it, or a null string.
inline QString firstMissingInOrder(const QString &text, const QStringList &parts)
{
    qsizetype from = 0;
    for (const QString &part : parts) {
        const qsizetype at = text.indexOf(part, from);
        if (at < 0)
            return part;
        from = at + part.size();
    }
    return QString();
}

// A record the program wrote from the insert boxes, members in this order: what is wrong
// with it, or a null string.
inline QString checkNewRecord(const QByteArray &text, const QStringList &members)
{
    static const QString digits = QStringLiteral("(0|[1-9][0-9]*)");
    QStringList parts;
    int keysGroup = 0, passwordGroup = 0, group = 0;
    for (const QString &member : members) {
        QString value;
        if (member == QLatin1String("keys")) {
            value = digits;
            keysGroup = ++group;
        } else if (member == QLatin1String("password")) {
            value = digits;
            passwordGroup = ++group;
        } else if (member == QLatin1String("username")) {
            value = QStringLiteral("\"%1\"").arg(QLatin1String(kNewName));
        } else {
            value = QStringLiteral("\"%1\"").arg(QLatin1String(kNewRemark));
        }
        parts << QStringLiteral("\"%1\": %2").arg(member, value);
    }
    const QRegularExpression form(QStringLiteral("^\\{") + parts.join(QStringLiteral(", ")) + QStringLiteral("\\}$"));
    const QRegularExpressionMatch match = form.match(QString::fromLatin1(text));
    if (!match.hasMatch())
        return QStringLiteral("the written record %1 is not of the form %2")
            .arg(QString::fromLatin1(text.left(300)), form.pattern());
    const BigUInt pad = BigUInt::fromDecimal(match.captured(keysGroup).toStdString());
    const BigUInt masked = BigUInt::fromDecimal(match.captured(passwordGroup).toStdString());
    if (decrypt(masked, pad) != kNewSecret)
        return QStringLiteral("the written record's password does not unmask to the password typed");
    return QString();
}

// What is wrong with the store after the action, or a null string.
inline QString checkStoreAfter(const AppHarness &h, const BadStore &store, StoreAfter after)
{
    if (store.kind == Kind::Missing) {
        if (h.storeExists())
            return QStringLiteral("the action created the store file");
        return QString();
    }
    if (store.kind == Kind::Folder) {
        if (!QFileInfo(h.folder() + QLatin1Char('/') + kStoreName).isDir())
            return QStringLiteral("the folder in the store's place is gone");
        return QString();
    }
    const QByteArray now = h.storeBytes();
    switch (after) {
    case StoreAfter::Unchanged:
        if (now != store.bytes)
            return QStringLiteral("the store changed: ") + describeDifference(now, store.bytes);
        return QString();
    case StoreAfter::Removed: {
        const QByteArray wanted = storeText({store.before, store.after});
        if (now != wanted)
            return QStringLiteral("the store is not the old one without the record: ")
                + describeDifference(now, wanted);
        return QString();
    }
    case StoreAfter::Appended:
    case StoreAfter::Moved: {
        const QByteArray kept = after == StoreAfter::Appended ? joinElements({store.before, store.target, store.after})
                                                              : joinElements({store.before, store.after});
        const QByteArray prefix = '[' + kept + (kept.isEmpty() ? "" : ", ");
        if (!now.startsWith(prefix) || !now.endsWith(']'))
            return QStringLiteral("the other elements were not kept exactly: ")
                + describeDifference(now.left(prefix.size()), prefix);
        return checkNewRecord(now.mid(prefix.size()).chopped(1),
                              after == StoreAfter::Appended ? QStringList{"keys", "username", "password", "inf"}
                                                            : store.changedMembers);
    }
    }
    return QString();
}

inline void placeStore(AppHarness &h, const BadStore &store)
{
    const QString path = h.folder() + QLatin1Char('/') + kStoreName;
    if (store.kind == Kind::Missing || store.kind == Kind::Folder) {
        QFile::remove(path);
        QVERIFY(!h.storeExists());
        if (store.kind == Kind::Folder)
            QVERIFY(QDir().mkdir(path));
    } else {
        h.writeStore(store.bytes);
    }
}

// One row for each of these stores with each press the filter lets through. The stores
// must outlive the test.
inline void addRows(const std::vector<BadStore> &stores, bool (*pressWanted)(const Press &) = nullptr)
{
    QTest::addColumn<const BadStore *>("store_");
    QTest::addColumn<const Press *>("press_");
    QTest::addColumn<Outcome>("outcome");
    for (const BadStore &store : stores)
        for (const Press &press : kPresses)
            if (!pressWanted || pressWanted(press))
                QTest::addRow("%s | %s", store.name.constData(), press.label)
                    << &store << &press << expected(store, press);
}

// The test function of a table made by addRows: presses the row's button against the row's
// store and checks the outcome.
inline void pressAgainstStore()
{
    QFETCH(const BadStore *, store_);
    QFETCH(const Press *, press_);
    QFETCH(Outcome, outcome);
    const BadStore &store = *store_;
    const Press &press = *press_;

    AppHarness h;
    if (press.via == Via::SelectedRow) {
        // The row is selected in a list filled from a store the list can show; a store that
        // cannot be read takes that store's place afterwards.
        const bool readable = store.kind == Kind::Readable;
        h.writeStore(readable ? store.bytes : storeText({goodRecord()}));
        const int row = readable ? store.targetRow : 0;
        h.selectRows({row});
        QCOMPARE(listRow(h.app().records(), row)[0], readable ? store.row[0] : QString::fromLatin1(kName));
        if (!readable)
            placeStore(h, store);
    } else {
        placeStore(h, store);
    }
    if (QTest::currentTestFailed())
        return;
    h.fillInsertBoxes(QString::fromLatin1(kNewName), QString::fromLatin1(kNewSecret), QString::fromLatin1(kNewRemark));
    if (press.via == Via::SearchBox || press.action == Action::ClearSearch)
        h.setSearchText(store.searchText);
    QGuiApplication::clipboard()->setText(kClipboardBefore);
    h.markConsole();

    QElapsedTimer clock;
    clock.start();
    const QString diagnostic = h.press(press.caption);
    if (clock.elapsed() > 2000)
        qInfo("%s took %lld ms", press.label, static_cast<long long>(clock.elapsed()));

    QVERIFY(h.window().isVisible());

    // Told: on the standard error stream by the action guard ...
    if (outcome.stderrHas.isEmpty())
        QVERIFY2(diagnostic.isEmpty(), qPrintable(QStringLiteral("unexpected diagnostic: ") + diagnostic));
    for (const QString &part : outcome.stderrHas)
        QVERIFY2(diagnostic.contains(part),
                 qPrintable(QStringLiteral("the diagnostic does not say \"%1\": %2")
                                .arg(part, diagnostic.isEmpty() ? QStringLiteral("(nothing)") : diagnostic)));

    // ... in the console ...
    const QString logged = h.consoleSinceMark();
    if (outcome.consoleSilent)
        QVERIFY2(logged.isEmpty(), qPrintable(QStringLiteral("logged: ") + logged));
    const QString missing = firstMissingInOrder(logged, outcome.consoleHas);
    QVERIFY2(missing.isNull(),
             qPrintable(QStringLiteral("the console lacks \"%1\" (in order); it got: %2").arg(missing, logged)));
    for (const QString &absent : outcome.consoleLacks)
        QVERIFY2(!logged.contains(absent),
                 qPrintable(QStringLiteral("the console says \"%1\": %2").arg(absent, logged)));

    // ... and in message boxes.
    QStringList titles;
    for (const ShownBox &box : h.boxes().shown)
        titles << box.title;
    QCOMPARE(titles, outcome.boxTitles);
    bool firstFailureBox = true;
    for (const ShownBox &box : h.boxes().shown) {
        QCOMPARE(box.kind, ShownBox::Info);
        if (box.title != u8("函数报错>"))
            continue;
        QVERIFY2(!box.message.isEmpty(), "a failure box without a description");
        QVERIFY2(logged.contains(box.message + QLatin1Char('\n')),
                 qPrintable(QStringLiteral("box message not in the console: ") + box.message));
        if (firstFailureBox) {
            for (const QString &part : outcome.lookupBoxHas)
                QVERIFY2(box.message.contains(part),
                         qPrintable(QStringLiteral("the box does not say \"%1\": %2").arg(part, box.message)));
        }
        firstFailureBox = false;
    }

    // The store keeps every byte unless the action succeeded, and no temporary file is left.
    const QString storeFault = checkStoreAfter(h, store, outcome.storeAfter);
    QVERIFY2(storeFault.isNull(), qPrintable(storeFault));
    QVERIFY2(leftoverTemporaries(h.folder()).isEmpty(),
             qPrintable(leftoverTemporaries(h.folder()).join(QLatin1Char(' '))));
    if (outcome.scratch)
        QCOMPARE(h.scratchBytes(), *outcome.scratch);

    QCOMPARE(QGuiApplication::clipboard()->text(), outcome.clipboard);
    if (outcome.searchBox)
        QCOMPARE(h.app().e->text(), *outcome.searchBox);
    if (outcome.listRows >= 0) {
        QCOMPARE(h.app().records().rowCount(), outcome.listRows);
        if (outcome.listRows > 0) {
            const auto &cells = listRow(h.app().records(), store.targetRow);
            QCOMPARE((QStringList{cells[0], cells[1], cells[2]}), store.row);
        }
        if (!store.nextRow.isEmpty()) {
            const auto &cells = listRow(h.app().records(), store.targetRow + 1);
            QCOMPARE((QStringList{cells[0], cells[1], cells[2]}), store.nextRow);
        }
    }
    if (outcome.insertBoxesCleared) {
        QVERIFY(h.app().username->text().isEmpty());
        QVERIFY(h.app().password->text().isEmpty());
        QVERIFY(h.app().inf->text().isEmpty());
    }

    // The window carries on with the next press.
    h.markConsole();
    QCOMPARE(h.press("删除插入框"), QString());
    QCOMPARE(h.consoleSinceMark(), u8("已经清空输入框"));
}

} // namespace quillock::testing
