// Lookup: which record an action means, by the exact username in the search box or,
// when the box is empty, by the row selected in the records list.

#include "store/error.h"
#include "store/store_file.h"
#include "window/app.h"
#include "window/palette.h"
#include "window/texts.h"

#include <QItemSelectionModel>

#include <algorithm>
#include <optional>

namespace quillock {

using texts::qs;

namespace {

QString storePath()
{
    return QString::fromLatin1(kStoreFileName);
}

bool holds_a_record(const JsonArray &elements)
{
    return std::any_of(elements.begin(), elements.end(), [](const JsonValue &element) { return element.asObject() != nullptr; });
}

// A row stands for the first record that shows exactly its three cells, so that of two
// records with one username the row acts on the one the user selected, and a row whose
// record changed since the list was filled finds nothing.
bool shows_as(const Record &record, const RecordsModel::Row &row)
{
    return cell_text(record, member::username) == row[RecordsModel::ColumnA].toStdString()
        && cell_text(record, member::inf) == row[RecordsModel::ColumnB].toStdString()
        && cell_text(record, member::password) == row[RecordsModel::ColumnC].toStdString();
}

} // namespace

LookupResult APP::search_data()
{
    log(qs(texts::kSearchCalled));
    const QString key = textentry.get();
    if (key.isEmpty()) {
        log(qs(texts::kUsingSelection));
        return tree_focus();
    }
    set_log_colour(qs(palette::kLogLookup));
    log(qs(texts::kUsingSearchBox));
    const JsonArray elements = read_store(storePath());
    const std::string wanted = key.toStdString();
    for (const JsonValue &element : elements) {
        const Record *record = element.asObject();
        const std::string *name = record ? text_member(*record, member::username) : nullptr;
        if (name && *name == wanted) {
            set_log_colour(qs(palette::kBlue));
            log(qs(texts::kUsernameMatched) + key);
            return {*record, true};
        }
    }
    if (holds_a_record(elements)) {
        set_log_colour(qs(palette::kRed));
        log(qs(texts::kSearchBoxNoMatch));
    }
    return {placeholder_record(), false};
}

LookupResult APP::tree_focus()
{
    QModelIndexList selected = tree->selectionModel()->selectedRows();
    std::sort(selected.begin(), selected.end(), [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    log(qs(texts::kLocating));
    std::optional<RecordsModel::Row> chosen;
    for (const QModelIndex &index : selected) {
        chosen = records().row(index.row()); // the last one in list order is used
        set_log_colour(qs(palette::kLogGrey));
        log(qs(texts::kRowLocated));
    }
    try {
        if (!chosen)
            throw Error("no row of the records list is selected");
        const JsonArray elements = read_store(storePath());
        for (const JsonValue &element : elements) {
            const Record *record = element.asObject();
            if (record && shows_as(*record, *chosen)) {
                set_log_colour(qs(palette::kBlue));
                log(qs(texts::kUsernameMatched) + (*chosen)[RecordsModel::ColumnA]);
                log(QStringLiteral("\n"));
                return {*record, true};
            }
        }
        if (holds_a_record(elements)) {
            set_log_colour(qs(palette::kLogGrey));
            log(qs(texts::kSelectionNoMatch));
        }
    } catch (const std::exception &failure) {
        report_failure(failure);
    }
    return {placeholder_record(), false};
}

void APP::dele_l()
{
    textentry.set(QString());
    log(qs(texts::kBoxesCleared));
}

} // namespace quillock
