#pragma once

// What the lookup of the record an action means yields, and how it reads the store.

#include "store/records/record.h"

#include <functional>
#include <optional>
#include <string_view>

namespace quillock {

// What a lookup yields: a record from the store, or the placeholder record when it found
// nothing or failed.
struct LookupResult {
    Record record;
    bool found = false;
    // The lookup failed and has told the user why itself (the lookup by the selected row
    // contains its failures): the action it served ends without a word of its own, since
    // "nothing found" would not be true.
    bool failureTold = false;
};

// What a lookup found in the store among the records of one username.
struct FirstMatch {
    std::optional<Record> record; // the earliest record accepted, if any
    bool usernameStored = false;  // whether any record has the username, accepted or not
    bool anyRecord = false;       // whether the store holds any record at all
};

// How a lookup reads the store for the first record that `accepts` takes among those whose
// username has the text `username`. The lookups read it afresh without a lock; changing and
// deleting pass a reading that holds the store's lock and rewrites the store from the same
// pass.
using RecordFinder
    = std::function<FirstMatch(std::string_view username, const std::function<bool(const Record &)> &accepts)>;

} // namespace quillock
