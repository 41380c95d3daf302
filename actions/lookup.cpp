// Lookup: which record an action means, by the exact username in the search box or,
// when the box is empty, by the row selected in the records list.

#include "actions/lookup.h"

#include "actions/locked_lookup.h"
#include "store/error.h"
#include "store/store_file.h"
#include "window/app.h"
#include "window/palette.h"
#include "window/records_model.h"
#include "window/records_view.h"
#include "window/texts.h"
#include "window/window_faults.h"

#include <QItemSelectionModel>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quillock {

using texts::qs;

namespace {

// A row stands for the first record that shows exactly its three cells, so that of two
// records with one username the row acts on the one the user selected, and a row whose
// record changed since the list was filled finds nothing.
class RowCells {
public:
    // The cells are the list's own where they hold their text as it is, not copies: a
    // remark can be as large as the store. Only an escaped cell is decoded.
    RowCells(const RecordsModel &records, int row)
    {
        for (std::size_t column = 0; column < texts_.size(); ++column) {
            const MemberText cell = records.cell(row, RecordsModel::Column(column));
            if (cell.escaped) {
                decoded_[column] = decode_written_string(cell.bytes);
                texts_[column] = decoded_[column];
            } else {
                texts_[column] = cell.bytes;
            }
        }
    }
    RowCells(const RowCells &) = delete;
    RowCells &operator=(const RowCells &) = delete;

    std::string_view username() const { return texts_[RecordsModel::Username]; }

    bool shownBy(const Record &record) const
    {
        return member_text_equals(record, member::username, texts_[RecordsModel::Username])
            && member_text_equals(record, member::inf, texts_[RecordsModel::Remark])
            && member_text_equals(record, member::password, texts_[RecordsModel::Masked]);
    }

private:
    std::array<std::string, RecordsModel::ColumnCount> decoded_;
    std::array<std::string_view, RecordsModel::ColumnCount> texts_;
};

// Whether `accepts` takes a record the store's reading hands over (perhaps one of another
// username, which it never takes), noting in `found` that the username is stored.
bool accepted(const Record &record, std::string_view username, const std::function<bool(const Record &)> &accepts,
              FirstMatch &found)
{
    if (!member_text_equals(record, member::username, username))
        return false;
    found.usernameStored = true;
    return accepts(record);
}

// Reads the store afresh for the first record `accepts` takes, of those whose username
// has the text `username`. Elements that are not records are passed over: only a hand
// edit puts them into the array.
FirstMatch read_first_match(FileSystem &files, std::string_view username,
                            const std::function<bool(const Record &)> &accepts)
{
    FirstMatch found;
    found.anyRecord = scan_records_with(files, store_path(), member::username, username, [&](Record &&record) {
        if (accepted(record, username, accepts, found) && !found.record)
            found.record = std::move(record);
    });
    return found;
}

// The finder of the lookups that read the store afresh, taking no lock.
RecordFinder fresh_reading(FileSystem &files)
{
    return [&files](std::string_view username, const std::function<bool(const Record &)> &accepts) {
        return read_first_match(files, username, accepts);
    };
}

} // namespace

RecordFinder LockedLookup::finder()
{
    return [this](std::string_view username, const std::function<bool(const Record &)> &accepts) {
        FirstMatch found;
        change.emplace(files, store_path(), member::username, username,
                       [&](const Record &record) { return accepted(record, username, accepts, found); });
        found.record = change->takeRecord();
        found.anyRecord = change->anyRecord();
        return found;
    };
}

LookupResult APP::search_data() { return search_data(fresh_reading(files())); }

LookupResult APP::tree_focus() { return tree_focus(fresh_reading(files())); }

LookupResult APP::search_data(const RecordFinder &find)
{
    log(qs(texts::kSearchCalled));
    const QString key = textentry.get();
    if (key.isEmpty()) {
        log(qs(texts::kUsingSelection));
        return tree_focus(find);
    }
    set_log_colour(qs(palette::kLogLookup));
    log(qs(texts::kUsingSearchBox));
    const std::string wanted = key.toStdString();
    FirstMatch found = find(wanted, [&wanted](const Record &record) {
        const std::string *name = text_member(record, member::username);
        return name && *name == wanted;
    });
    if (found.record) {
        set_log_colour(qs(palette::kBlue));
        log(qs(texts::kUsernameMatched) + key);
        return {std::move(*found.record), true};
    }
    if (found.anyRecord) {
        set_log_colour(qs(palette::kRed));
        log(qs(texts::kSearchBoxNoMatch));
    }
    return {placeholder_record(), false};
}

LookupResult APP::tree_focus(const RecordFinder &find)
{
    const QModelIndexList selected = tree->selectionModel()->selectedRows();
    log(qs(texts::kLocating));
    // Each selected row is located in turn, the last one in list order is used, and each
    // gives one line; the lines are written, and the pane recoloured, once for them all, so
    // that a selection of the whole list answers as quickly as a selection of one row.
    std::optional<int> chosen;
    for (const QModelIndex &index : selected)
        chosen = std::max(index.row(), chosen.value_or(index.row()));
    if (chosen) {
        set_log_colour(qs(palette::kLogGrey));
        log(qs(texts::kRowLocated).repeated(selected.size()));
    }
    try {
        if (!chosen)
            throw window_fault(WindowFault::NoRowSelected);
        const RowCells wanted(records(), *chosen);
        FirstMatch found = find(wanted.username(), [&wanted](const Record &record) { return wanted.shownBy(record); });
        if (found.record) {
            set_log_colour(qs(palette::kBlue));
            log(qs(texts::kUsernameMatched)
                + QString::fromUtf8(wanted.username().data(), qsizetype(wanted.username().size())));
            log(QStringLiteral("\n"));
            return {std::move(*found.record), true};
        }
        if (found.anyRecord) {
            set_log_colour(qs(palette::kLogGrey));
            log(qs(texts::kSelectionNoMatch));
            // The row's record was changed since the list was filled: say so, rather than
            // leave the user looking for a typo.
            if (found.usernameStored)
                log(qs(texts::kStaleRow));
        }
    } catch (const std::exception &failure) {
        reportFailure(failure);
        return {placeholder_record(), false, true};
    }
    return {placeholder_record(), false};
}

void APP::dele_l()
{
    textentry.set(QString());
    log(qs(texts::kBoxesCleared));
}

} // namespace quillock
