#pragma once

#include "store/checked_reading.h"
#include "store/files/file_system.h"
#include "store/files/store_lock.h"
#include "store/json/json_reader.h"
#include "store/json/json_value.h"
#include "store/records/record.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

namespace quillock {

// Both live in the working directory under these fixed names.
inline constexpr char kStoreFileName[] = "kernwl.ini";
inline constexpr char kScratchFileName[] = "tem.ini";

// The two files as paths relative to the working directory.
inline QString store_path() { return QString::fromLatin1(kStoreFileName); }
inline QString scratch_path() { return QString::fromLatin1(kScratchFileName); }

// Every function here reaches the files through the FileSystem it is given, and nothing
// else: the window passes down the one its start-up chose.

// The store's elements in store order: records, and whatever else a hand edit put there,
// read in pieces as every change of the store reads them. Throws Error when the file is
// missing, unreadable, not JSON or not an array.
JsonArray read_store(FileSystem &files, const QString &path);

// Reads the store as read_store does, handing over the records whose member `name` has
// exactly the text `text` (as member_text gives it), and perhaps a few others: a record
// whose bytes show that it cannot have it is never built. Returns whether the store holds
// any record at all. It throws as read_store does, possibly after some records were
// visited: act on them only once it has returned.
bool scan_records_with(FileSystem &files, const QString &path, std::string_view name, std::string_view text,
                       const std::function<void(Record &&)> &visit);

// Reads the store as read_store does, handing over of each record only the texts of the
// members named in `names`, as member_text gives them, without building the record; other
// elements are skipped.
void scan_store_members(FileSystem &files, const QString &path, std::span<const std::string_view> names,
                        const std::function<void(MemberTexts)> &visit);

// Rewrites the whole store in its one text form, atomically, written element by element as
// every change of the store writes it. It reads nothing, so it takes no lock: whatever
// another change wrote meanwhile is replaced, as the caller asked. Returns, as
// AtomicFile::commit does, why the folder could not be synced after the new text was put
// in place, if it could not: the store is rewritten then, but a power cut may undo it.
std::optional<Error> write_store(FileSystem &files, const JsonArray &elements, const QString &path);

// Read, change, write: reads the store afresh and rewrites it whole with `record` at the
// end, holding the store's lock throughout, so that changes made at the same moment by two
// copies of the program (or through a link from another folder) all survive. It waits up
// to `lockWait` for another change to end, then fails with Error StoreBusy and changes
// nothing. A rewrite also removes the temporary files that rewrites of the store, and of
// the scratch file beside it, left there when they were killed part-way. It throws only
// when the change was not made; once it is made, it returns as write_store does.
std::optional<Error> append_record(FileSystem &files, const Record &record, const QString &path,
                                   std::chrono::milliseconds lockWait = kStoreLockWait);

// One change of the store made from one locked reading, for the actions that must find the
// record they change before they change it: the record is looked up in the very text that
// is rewritten, so it cannot change or vanish between the two, and the store is read and
// checked once instead of twice.
//
// Making it takes the store's lock, reads the store whole and writes its new text beside
// it as the reading goes, as every rewrite does: every element is written back, except the
// first record that `takes` accepts, which is kept out. `takes` sees the records whose
// member `name` has the text `text` (as scan_records_with hands them over). commit() then
// appends a record if asked and puts the new text in place of the store; without a commit
// nothing is changed, and the lock is released when the StoreChange goes. Keep it no
// longer than the change needs: another change of the store waits for it.
class LockedRewrite;

class StoreChange {
public:
    // Throws as the rewrites do (StoreBusy after `lockWait`); then nothing is left behind
    // and the lock is free again. Records that `takes` saw before a later fault was found
    // are not trustworthy.
    StoreChange(FileSystem &files, const QString &path, std::string_view name, std::string_view text,
                const std::function<bool(const Record &)> &takes, std::chrono::milliseconds lockWait = kStoreLockWait);
    ~StoreChange();
    StoreChange(const StoreChange &) = delete;
    StoreChange &operator=(const StoreChange &) = delete;

    // The record kept out of the new text, if `takes` accepted one, handed over once.
    std::optional<Record> takeRecord() { return std::exchange(taken_, std::nullopt); }
    // Whether the store holds any record at all.
    bool anyRecord() const { return anyRecord_; }

    // Appends `appended` (when given) and renames the new text over the store. Call it once.
    // Returns what the rewrites return: why the folder could not be synced once the new text
    // was in place, if it could not.
    std::optional<Error> commit(const Record *appended);

private:
    void read(std::string_view name, std::string_view text, const std::function<bool(const Record &)> &takes);

    std::unique_ptr<LockedRewrite> rewrite_;
    std::optional<Record> taken_;
    bool anyRecord_ = false;
};

// The scratch file holds one record in the store's text form. It is never written through
// a symbolic link nor over anything but a regular file, and is readable by its owner only.
// It is replaced atomically but not synced to disk: a change reads it back at once, and
// nothing reads it after a power loss.
void write_scratch(FileSystem &files, const Record &record, const QString &path);
Record read_scratch(FileSystem &files, const QString &path);

} // namespace quillock
