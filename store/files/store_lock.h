#pragma once

#include "store/files/atomic_file.h"

#include <QString>

#include <chrono>
#include <optional>

namespace quillock {

// How long a change of the store waits for another copy of the program to finish its own
// change of the same file before it gives up.
inline constexpr std::chrono::milliseconds kStoreLockWait{10'000};

// The store opened for one read-change-write, locked against every other change of the
// same file (reached by whatever path or link) until this object goes, which must be after
// the new text has been renamed into place. Reading alone takes no lock: the rename is
// atomic, so a reader sees the old text or the new one.
//
// The rewrite replaces the file, so a lock on the file that was open before is worthless:
// whoever waited on it holds the old file once it is free. The lock is therefore taken on
// the file as opened, and then the path must still name that file; if it no longer does,
// the file is opened and locked afresh.
class LockedStore {
public:
    // Opens `path` as FileChunks does, and throws as it does. Error StoreBusy, naming the
    // path, when another change keeps the file locked longer than `wait`; LockFailed when
    // locking fails for another reason. On a file system that keeps no locks the store is
    // opened unlocked, as it was before locking existed. Every call goes through `files`.
    LockedStore(FileSystem &files, const QString &path, std::chrono::milliseconds wait);

    // The store's text, read from the locked file.
    FileChunks &chunks() { return *chunks_; }
    // Whether the lock is held (false only where the file system keeps no locks).
    bool locked() const { return locked_; }

private:
    FileSystem &files_;
    std::optional<FileChunks> chunks_;
    bool locked_ = false;
};

} // namespace quillock
