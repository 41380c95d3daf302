#pragma once

// The lookup that changing and deleting make: the store is locked and read once, and the
// record found is kept out of the new text, which waits in `change` until the action
// commits it or drops it. The record cannot change or vanish between the lookup and the
// rewrite, and the store is read and checked once, not twice.

#include "actions/lookup.h"
#include "store/store_file.h"

#include <optional>

namespace quillock {

struct LockedLookup {
    explicit LockedLookup(FileSystem &files)
        : files(files)
    {
    }

    FileSystem &files;                 // the controller's
    std::optional<StoreChange> change; // from a lookup that read the store, until committed or dropped

    // Hand it to search_data. The lock is held from the lookup on: drop `change` before
    // anything waits on the user.
    RecordFinder finder();
};

} // namespace quillock
