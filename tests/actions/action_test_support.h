#pragma once

// Helpers shared by the tests of the actions that work on an existing record: stores
// built from records with known passwords, the console lines of a lookup, and a hook
// that changes the store while an action runs.

#include "app_harness.h"

#include "store/json_reader.h"
#include "store/json_writer.h"
#include "store/masking.h"
#include "store/record.h"
#include "store/store_file.h"
#include "window/texts.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <functional>
#include <vector>

namespace quillock::testing {

using texts::qs;

// The format under which a copied password is marked secret.
inline const QString kSecretHint = QStringLiteral("x-kde-passwordManagerHint");

// A record as the adding action stores it, with a freshly masked password.
inline Record maskedRecord(const QString &name, const QString &secret, const QString &remark)
{
    const MaskedPassword masked = encrypt(secret.toStdString());
    return make_record(masked.pad, name.toStdString(), masked.masked, remark.toStdString());
}

inline QByteArray storeText(const std::vector<Record> &records)
{
    JsonArray elements(records.begin(), records.end());
    return QByteArray::fromStdString(store_json_text(elements));
}

inline QByteArray recordText(const Record &record)
{
    return QByteArray::fromStdString(store_json_text(record));
}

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
    return QString::fromStdString(cell_text(record, name));
}

inline QString secretOf(const Record &record)
{
    return QString::fromStdString(decrypt(number_member(record, member::password), number_member(record, member::keys)));
}

inline std::vector<RecordsModel::Row> listRows(APP &app)
{
    std::vector<RecordsModel::Row> rows;
    for (int i = 0; i < app.records().rowCount(); ++i)
        rows.push_back(app.records().row(i));
    return rows;
}

// What the lookup logs on its two paths, up to and including the line of a match.
inline QString selectionLookup(int selectedRows)
{
    QString lines = qs(texts::kSearchCalled) + qs(texts::kUsingSelection) + qs(texts::kLocating);
    for (int i = 0; i < selectedRows; ++i)
        lines += qs(texts::kRowLocated);
    return lines;
}

inline QString selectionMatch(const QString &name, int selectedRows = 1)
{
    return selectionLookup(selectedRows) + qs(texts::kUsernameMatched) + name + QStringLiteral("\n");
}

inline QString searchBoxLookup()
{
    return qs(texts::kSearchCalled) + qs(texts::kUsingSearchBox);
}

inline QString searchBoxMatch(const QString &name)
{
    return searchBoxLookup() + qs(texts::kUsernameMatched) + name;
}

inline QClipboard *clipboard()
{
    return QGuiApplication::clipboard();
}

// Runs `change` once, at the moment the console pane first ends with `text`. With the
// line of a match this falls between the lookup's read of the store and the action's own.
class OnConsoleText {
public:
    OnConsoleText(APP &app, const QString &text, std::function<void()> change)
    {
        connection_ = QObject::connect(app.text, &QPlainTextEdit::textChanged, [this, &app, text, change = std::move(change)] {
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
