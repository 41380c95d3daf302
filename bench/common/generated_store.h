#pragma once

// Generated stores on disk, for benchmarks that run the program's actions on them. Each
// store "kernwl-N.ini" has a side file "kernwl-N.target" naming the record the lookups
// aim at: the last one in the store whose username no earlier record has, so that a
// lookup by username finds exactly that record and has to scan nearly the whole store.

#include <cstddef>
#include <string>

namespace quillock::bench {

struct GeneratedStore {
    std::string path;        // the store file
    std::size_t records = 0; // how many records it holds
    std::size_t bytes = 0;   // its size on disk
    std::size_t target = 0;  // index of the looked-up record, in store order
    std::string targetName;  // its username (UTF-8)
};

std::string store_path(const std::string &folder, std::size_t records);

// Writes "kernwl-N.ini" and "kernwl-N.target" into the folder (which must exist),
// replacing what is there. Content from Generator::store_seed(records).
GeneratedStore generate_store(const std::string &folder, std::size_t records);

// The store described by an existing side file; false when it or the store is missing.
bool load_generated_store(const std::string &folder, std::size_t records, GeneratedStore &out);

} // namespace quillock::bench
