#pragma once

// Generated stores on disk, for benchmarks that run the program's actions on them. Each
// store "kernwl-NAME.ini" has a side file "kernwl-NAME.target" naming the record the
// lookups aim at: one that no other record shares its username with, near the end, so
// that a lookup by username finds exactly that record and has to scan nearly the whole
// store.
//
// A store's NAME is either a record count ("1000": that many realistic records) or one of
// the shapes below, which put the program's memory and time to the test with what a hand
// edit or a paste could leave in the store rather than with many ordinary records.
//   "empty"   33,000,000 empty objects, [{},{},...] without spaces (about 94 MiB), and one
//             ordinary record 1,000 elements before the end.
//   "remark"  one record whose remark is 100,000,000 ASCII characters, among 8 ordinary
//             records.
//   "digits"  5 records whose pad and masked password have 3,000,000 digits each, among
//             8 ordinary records.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace quillock::bench {

struct GeneratedStore {
    std::string path;        // the store file
    std::size_t records = 0; // how many elements it holds (empty objects count as records)
    std::size_t bytes = 0;   // its size on disk
    std::size_t target = 0;  // index of the looked-up record, in store order
    std::string targetName;  // its username (UTF-8)
    // Whether the file is exactly what the program's own writer would write for it, so
    // that a rewrite that adds a record makes it longer and one that removes a record
    // makes it shorter. Not so for the empty objects, written without spaces.
    bool writerForm = true;
    std::string about; // what the store holds, in plain words on one line
};

inline constexpr std::array<std::string_view, 3> kShapes = {"empty", "remark", "digits"};

bool is_shape(std::string_view name);

std::string store_path(const std::string &folder, const std::string &name);

// Writes "kernwl-N.ini" and "kernwl-N.target" into the folder (which must exist),
// replacing what is there. Content from Generator::store_seed(records).
GeneratedStore generate_store(const std::string &folder, std::size_t records);

// Writes the store of one of kShapes and its side file, replacing what is there. The
// text is written straight to the file, never held whole in memory.
GeneratedStore generate_shape(const std::string &folder, std::string_view shape);

// Either of the above, by the store's name; std::invalid_argument for any other name.
GeneratedStore generate_named(const std::string &folder, const std::string &name);

// The store described by an existing side file; false when it or the store is missing.
bool load_generated_store(const std::string &folder, const std::string &name, GeneratedStore &out);

} // namespace quillock::bench
