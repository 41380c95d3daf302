// Listing: the "所有数据" button empties the records list and fills it again from the store.

#include "store/store_file.h"
#include "window/app.h"
#include "window/texts.h"

namespace quillock {

void APP::insertdata()
{
    records().clear();
    log(texts::qs(texts::kListCleared));
    RecordsModel::Rows rows;
    scan_store(QString::fromLatin1(kStoreFileName), [&rows](const JsonValue &element) {
        const Record *record = element.asObject();
        if (!record)
            return; // only a hand edit puts anything but records into the array
        rows.add(cell_text(*record, member::username), cell_text(*record, member::inf), cell_text(*record, member::password));
    });
    // Only a store read to its end fills the list.
    records().setRows(std::move(rows));
    log(texts::qs(texts::kListFilled));
}

} // namespace quillock
