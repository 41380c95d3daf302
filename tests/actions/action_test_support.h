#pragma once

// Helpers shared by the tests of the actions: stores built from records with known
// passwords, the store's text form of a string, the rows the records list shows, the
// console lines of a lookup (spelled here, as the user reads them), and a hook that
// changes the store while an action runs.

#include "app_harness.h"
#include "list_rows.h"
#include "test_records.h"

#include "store/json/json_reader.h"
#include "store/json/json_writer.h"
#include "store/records/masking.h"
#include "store/records/record.h"
#include "store/store_file.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <functional>
#include <vector>

namespace quillock::testing {

// The format under which a copied password is marked secret.
inline const QString kSecretHint = QStringLiteral("x-kde-passwordManagerHint");

inline QByteArray storeText(const std::vector<Record> &records)
{
    JsonArray elements(records.begin(), records.end());
    return QByteArray::fromStdString(store_json_text(elements));
}

inline QByteArray recordText(const Record &record) { return QByteArray::fromStdString(store_json_text(record)); }

// The store's elements as records; a test store holds nothing else.
inline std::vector<Record> storedRecords(const QByteArray &bytes)
{
    const JsonValue value = parse_json(bytes.toStdString(), "test store");
    std::vector<Record> records;
    if (const JsonArray *elements = value.asArray())
        for (const JsonValue &element : *elements)
            records.push_back(element.asObject() ? *element.asObject() : Record{});
    return records;
}

inline QString textOf(const Record &record, std::string_view name)
{
    return QString::fromStdString(member_text(record, name));
}

inline QString secretOf(const Record &record)
{
    return QString::fromStdString(
        decrypt(number_member(record, member::password), number_member(record, member::keys)));
}

// The store's text form of a string: ASCII only, lower-case \u escapes,
// surrogate pairs above U+FFFF.
inline QByteArray storeString(const QString &text)
{
    QByteArray out = "\"";
    for (QChar c : text) {
        const ushort u = c.unicode();
        switch (u) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (u >= 0x20 && u <= 0x7e)
                out += char(u);
            else
                out += "\\u" + QByteArray::number(u, 16).rightJustified(4, '0');
        }
    }
    return out + "\"";
}

inline std::vector<ListRow> listRows(APP &app)
{
    std::vector<ListRow> rows;
    for (int i = 0; i < app.records().rowCount(); ++i)
        rows.push_back(listRow(app.records(), i));
    return rows;
}

// The rows as the records list shows them, each as its cells joined by "|".
inline QStringList shownRows(APP &app)
{
    QStringList rows;
    const QAbstractItemModel *model = app.tree->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < model->columnCount(); ++column)
            cells << model->index(row, column).data().toString();
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

// What the lookup logs on its two paths, up to and including the line of a match.
inline QString selectionLookup(int selectedRows)
{
    QString lines = u8("调用搜索数据函数\n**********执行成功***********\n数据定位中*********\n");
    for (int i = 0; i < selectedRows; ++i)
        lines += u8("数据搜索成功，定位成功\n");
    return lines;
}

inline QString selectionMatch(const QString &name, int selectedRows = 1)
{
    return selectionLookup(selectedRows) + u8("数据搜索成功，用户名匹配成功，匹配到的用户名为：") + name + u8("\n");
}

inline QString searchBoxLookup() { return u8("调用搜索数据函数\n调用输入框中数据"); }

inline QString searchBoxMatch(const QString &name)
{
    return searchBoxLookup() + u8("数据搜索成功，用户名匹配成功，匹配到的用户名为：") + name;
}

inline QClipboard *clipboard() { return QGuiApplication::clipboard(); }

// Runs `change` once, at the moment the console pane first ends with `text`. With the
// line of a match this falls between the lookup's read of the store and the action's own.
class OnConsoleText {
public:
    OnConsoleText(APP &app, const QString &text, std::function<void()> change)
    {
        connection_
            = QObject::connect(app.text, &QPlainTextEdit::textChanged, [this, &app, text, change = std::move(change)] {
                  if (!fired && app.text->toPlainText().endsWith(text)) {
                      fired = true;
                      change();
                  }
              });
    }
    ~OnConsoleText() { QObject::disconnect(connection_); }
    OnConsoleText(const OnConsoleText &) = delete;
    OnConsoleText &operator=(const OnConsoleText &) = delete;

    bool fired = false;

private:
    QMetaObject::Connection connection_;
};

} // namespace quillock::testing
