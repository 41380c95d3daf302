// Listing: the "所有数据" button empties the records list and fills it again from the store.

#include "store/files/atomic_file.h"
#include "store/store_file.h"
#include "window/app.h"
#include "window/records_model.h"
#include "window/rows.h"
#include "window/texts.h"

namespace quillock {

void APP::insertdata()
{
    records().clear();
    log(texts::qs(texts::kListCleared));
    // The list's columns, in order; no record is built on the way.
    static constexpr std::string_view kColumns[] = {member::username, member::inf, member::password};
    const QString store = store_path();
    Rows rows;
    rows.reserveForStore(file_size(files(), store));
    scan_store_members(files(), store, kColumns,
                       [&rows](MemberTexts cells) { rows.add(cells[0], cells[1], cells[2]); });
    // Only a store read to its end fills the list.
    records().setRows(std::move(rows));
    log(texts::qs(texts::kListFilled));
}

} // namespace quillock
