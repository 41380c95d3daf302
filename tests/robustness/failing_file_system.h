#pragma once

// A file system for the tests that passes every call on to the operating system's, counts
// the calls, and makes one of them go wrong: fail with an error number, be interrupted by a
// signal, move fewer bytes than asked, or be the moment the process dies (that call and
// every later one are refused, nothing is cleaned up). It keeps the descriptors opened
// through it, so that a test can tell whether one stayed open.

#include "store/files/file_system.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace quillock::testing {

// What happens to the call numbered `at` (the first call is 1).
struct InjectedFault {
    enum Kind {
        None,
        Fail,      // fails with `error`, doing nothing (a close still closes, as Linux's does)
        Interrupt, // fails with EINTR, doing nothing (a close still closes)
        Short,     // a read or write moves fewer bytes than asked; any other call goes through
        Crash,     // this call and every later one are refused with EIO
    };
    Kind kind = None;
    int at = 0;
    int error = EIO;
};

// The names calls are counted under; an open of a folder (to sync it) has its own.
inline constexpr char kOpenFolder[] = "open-folder";

class FailingFileSystem : public FileSystem {
public:
    explicit FailingFileSystem(InjectedFault fault = {})
        : fault_(fault)
    {
    }

    // The calls made so far, in order.
    std::vector<std::string> calls() const
    {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    // Whether the call the fault is for was made.
    bool reached() const
    {
        std::lock_guard lock(mutex_);
        return fault_.kind != InjectedFault::None && static_cast<int>(calls_.size()) >= fault_.at;
    }
    // Descriptors opened through it that were not closed through it.
    std::set<int> openDescriptors() const
    {
        std::lock_guard lock(mutex_);
        return open_;
    }
    // What the system does when a process dies: its descriptors are closed.
    void closeWhatTheDeadProcessHeld()
    {
        std::lock_guard lock(mutex_);
        for (int fd : open_)
            ::close(fd);
        open_.clear();
    }

protected:
    int doOpen(const char *path, int flags, mode_t mode) override
    {
        const Step step = next((flags & O_DIRECTORY) ? kOpenFolder : "open");
        if (step != Step::Pass)
            return refuse(step);
        const int fd = real().open(path, flags, mode);
        if (fd >= 0) {
            std::lock_guard lock(mutex_);
            open_.insert(fd);
        }
        return fd;
    }
    ssize_t doRead(int fd, char *buffer, std::size_t size) override
    {
        const Step step = next("read");
        if (step == Step::Shorten)
            return real().read(fd, buffer, std::min<std::size_t>(size, 1));
        return step == Step::Pass ? real().read(fd, buffer, size) : refuse(step);
    }
    ssize_t doWrite(int fd, const char *bytes, std::size_t size) override
    {
        const Step step = next("write");
        if (step == Step::Shorten)
            return real().write(fd, bytes, std::max<std::size_t>(size / 2, 1));
        return step == Step::Pass ? real().write(fd, bytes, size) : refuse(step);
    }
    int doRewind(int fd) override
    {
        return pass("rewind", [&] { return real().rewind(fd); });
    }
    int doSync(int fd) override
    {
        return pass("sync", [&] { return real().sync(fd); });
    }
    int doClose(int fd) override
    {
        const Step step = next("close");
        if (step == Step::Refuse)
            return refuse(step); // the process is dead: its descriptors stay until it is gone
        {
            std::lock_guard lock(mutex_);
            open_.erase(fd);
        }
        const int closed = real().close(fd);
        return step == Step::Pass || step == Step::Shorten ? closed : refuse(step);
    }
    int doStat(const char *path, struct stat &info) override
    {
        return pass("stat", [&] { return real().stat(path, info); });
    }
    int doLstat(const char *path, struct stat &info) override
    {
        return pass("lstat", [&] { return real().lstat(path, info); });
    }
    int doFstat(int fd, struct stat &info) override
    {
        return pass("fstat", [&] { return real().fstat(fd, info); });
    }
    int doChmod(int fd, mode_t mode) override
    {
        return pass("chmod", [&] { return real().chmod(fd, mode); });
    }
    int doChown(int fd, uid_t owner, gid_t group) override
    {
        return pass("chown", [&] { return real().chown(fd, owner, group); });
    }
    int doReadLink(const char *path, std::string &target) override
    {
        return pass("readlink", [&] { return real().readLink(path, target); });
    }
    int doRename(const char *from, const char *to) override
    {
        return pass("rename", [&] { return real().rename(from, to); });
    }
    int doList(const char *folder, std::vector<std::string> &names) override
    {
        return pass("list", [&] { return real().list(folder, names); });
    }
    int doRemove(const char *path) override
    {
        return pass("remove", [&] { return real().remove(path); });
    }
    int doLockExclusive(int fd) override
    {
        return pass("lock", [&] {
            switch (real().lockExclusive(fd)) {
            case LockAttempt::Locked:
                return 0;
            case LockAttempt::Busy:
                errno = EWOULDBLOCK;
                return -1;
            case LockAttempt::Unavailable:
                errno = ENOLCK;
                return -1;
            case LockAttempt::Failed:
                return -1; // errno as the system's call left it
            }
            return -1;
        });
    }

private:
    enum class Step { Pass, Shorten, Fail, Interrupt, Refuse };

    static FileSystem &real() { return system_file_system(); }

    Step next(const char *name)
    {
        std::lock_guard lock(mutex_);
        calls_.emplace_back(name);
        const int number = static_cast<int>(calls_.size());
        if (fault_.kind == InjectedFault::Crash && number >= fault_.at)
            return Step::Refuse;
        if (number != fault_.at)
            return Step::Pass;
        switch (fault_.kind) {
        case InjectedFault::None:
        case InjectedFault::Crash:
            return Step::Pass;
        case InjectedFault::Fail:
            return Step::Fail;
        case InjectedFault::Interrupt:
            return Step::Interrupt;
        case InjectedFault::Short:
            return Step::Shorten;
        }
        return Step::Pass;
    }

    int refuse(Step step) const
    {
        errno = step == Step::Interrupt ? EINTR : step == Step::Fail ? fault_.error : EIO;
        return -1;
    }

    template <class Call>
    int pass(const char *name, Call call)
    {
        const Step step = next(name);
        return step == Step::Pass || step == Step::Shorten ? static_cast<int>(call()) : refuse(step);
    }

    InjectedFault fault_;
    mutable std::mutex mutex_; // the store is read in a thread of its own
    std::vector<std::string> calls_;
    std::set<int> open_;
};

// Puts a file system in place for as long as it lives, then the previous one back.
class FileSystemInPlace {
public:
    explicit FileSystemInPlace(FileSystem &replacement)
        : previous_(use_file_system(&replacement))
    {
    }
    ~FileSystemInPlace() { use_file_system(previous_); }
    FileSystemInPlace(const FileSystemInPlace &) = delete;
    FileSystemInPlace &operator=(const FileSystemInPlace &) = delete;

private:
    FileSystem *previous_;
};

// The descriptors this process has open now on `folder` or on anything in it (a removed
// file included), each as its number and what it leads to. Those of the libraries (fonts,
// the random source), which may be opened at any time, are left out.
inline QStringList descriptorsInto(const QString &folder)
{
    const QString root = QDir(folder).canonicalPath();
    const QDir table(QStringLiteral("/proc/self/fd"));
    QStringList open;
    for (const QString &fd : table.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)) {
        const QString target = QFile::symLinkTarget(table.filePath(fd));
        if (target == root || target.startsWith(root + QLatin1Char('/')))
            open << fd + QStringLiteral(" -> ") + target;
    }
    return open;
}

} // namespace quillock::testing
