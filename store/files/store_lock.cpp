#include "store/files/store_lock.h"

#include "store/error.h"
#include "store/files/file_system.h"

#include <QFile>

#include <algorithm>
#include <thread>

namespace quillock {

namespace {

// The first pause between attempts, and the longest: short enough that a waiting change
// follows soon after the other one ends, long enough not to spin.
constexpr std::chrono::milliseconds kFirstPause{1};
constexpr std::chrono::milliseconds kLongestPause{50};

// Whether the open file `fd` is still the file that `path` names now (links followed).
// False when `path` has been replaced or removed meanwhile.
bool is_file_at(FileSystem &files, int fd, const char *path)
{
    struct stat opened { };
    struct stat named { };
    return files.fstat(fd, opened) == 0 && files.stat(path, named) == 0 && opened.st_dev == named.st_dev
        && opened.st_ino == named.st_ino;
}

} // namespace

LockedStore::LockedStore(FileSystem &files, const QString &path, std::chrono::milliseconds wait)
    : files_(files)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + wait;
    const QByteArray name = QFile::encodeName(path);
    std::chrono::milliseconds pause = kFirstPause;
    chunks_.emplace(files_, path);
    for (;;) {
        switch (files_.lockExclusive(chunks_->fd())) {
        case LockAttempt::Unavailable:
            return;
        case LockAttempt::Failed:
            // Not the file system's way of saying it keeps no locks: something went wrong
            // (EIO, ENOSPC), and a change made unlocked could lose another copy's change.
            throw Error::system(Error::Kind::LockFailed, path.toStdString(), errno);
        case LockAttempt::Locked:
            if (is_file_at(files_, chunks_->fd(), name.constData())) {
                locked_ = true;
                return;
            }
            // Replaced while this waited: the new file is the one to lock, at once.
            chunks_.reset();
            chunks_.emplace(files_, path);
            if (Clock::now() >= deadline)
                break; // replaced again and again: as busy as a lock held all along
            continue;
        case LockAttempt::Busy:
            break;
        }
        const Clock::time_point now = Clock::now();
        if (now >= deadline)
            throw Error(Error::Kind::StoreBusy, path.toStdString());
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, kLongestPause);
    }
}

} // namespace quillock
