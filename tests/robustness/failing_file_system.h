#pragma once

// A file system for the tests that passes every call on to the operating system's, records
// each call with the file it was made on, and makes one of them go wrong: fail with an
// error number, be interrupted by a signal, move fewer bytes than asked, or be the moment
// the process dies (that call and every later one are refused, nothing is cleaned up). Its
// base keeps the descriptors opened through it, so that a test can tell whether one stayed
// open.

#include "forwarding_file_system.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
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

// One call as it was made: its name and the file it was made on (for a call on a
// descriptor, the path the descriptor was opened under; for a rename, the file renamed).
struct FileCall {
    std::string name;
    std::string file;
    std::string to; // a rename's new name
};

class FailingFileSystem : public ForwardingFileSystem {
public:
    explicit FailingFileSystem(InjectedFault fault = {})
        : fault_(fault)
    {
    }

    // The calls made so far, in order.
    std::vector<FileCall> calls() const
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

protected:
    int doOpen(const char *path, int flags, mode_t mode) override
    {
        const Step step = next((flags & O_DIRECTORY) ? kOpenFolder : "open", path);
        return step == Step::Pass ? ForwardingFileSystem::doOpen(path, flags, mode) : refuse(step);
    }
    ssize_t doRead(int fd, char *buffer, std::size_t size) override
    {
        const Step step = next("read", fileOf(fd));
        if (step == Step::Shorten)
            return ForwardingFileSystem::doRead(fd, buffer, std::min<std::size_t>(size, 1));
        return step == Step::Pass ? ForwardingFileSystem::doRead(fd, buffer, size) : refuse(step);
    }
    ssize_t doReadAt(int fd, char *buffer, std::size_t size, off_t offset) override
    {
        const Step step = next("pread", fileOf(fd));
        if (step == Step::Shorten)
            return ForwardingFileSystem::doReadAt(fd, buffer, std::min<std::size_t>(size, 1), offset);
        return step == Step::Pass ? ForwardingFileSystem::doReadAt(fd, buffer, size, offset) : refuse(step);
    }
    ssize_t doWrite(int fd, const char *bytes, std::size_t size) override
    {
        const Step step = next("write", fileOf(fd));
        if (step == Step::Shorten)
            return ForwardingFileSystem::doWrite(fd, bytes, std::max<std::size_t>(size / 2, 1));
        return step == Step::Pass ? ForwardingFileSystem::doWrite(fd, bytes, size) : refuse(step);
    }
    int doRewind(int fd) override
    {
        return pass("rewind", fileOf(fd), [&] { return ForwardingFileSystem::doRewind(fd); });
    }
    int doSync(int fd) override
    {
        return pass("sync", fileOf(fd), [&] { return ForwardingFileSystem::doSync(fd); });
    }
    int doClose(int fd) override
    {
        const Step step = next("close", fileOf(fd));
        if (step == Step::Refuse)
            return refuse(step); // the process is dead: its descriptors stay until it is gone
        const int closed = ForwardingFileSystem::doClose(fd);
        return step == Step::Pass || step == Step::Shorten ? closed : refuse(step);
    }
    int doStat(const char *path, struct stat &info) override
    {
        return pass("stat", path, [&] { return ForwardingFileSystem::doStat(path, info); });
    }
    int doLstat(const char *path, struct stat &info) override
    {
        return pass("lstat", path, [&] { return ForwardingFileSystem::doLstat(path, info); });
    }
    int doFstat(int fd, struct stat &info) override
    {
        return pass("fstat", fileOf(fd), [&] { return ForwardingFileSystem::doFstat(fd, info); });
    }
    int doChmod(int fd, mode_t mode) override
    {
        return pass("chmod", fileOf(fd), [&] { return ForwardingFileSystem::doChmod(fd, mode); });
    }
    int doChown(int fd, uid_t owner, gid_t group) override
    {
        return pass("chown", fileOf(fd), [&] { return ForwardingFileSystem::doChown(fd, owner, group); });
    }
    int doReadLink(const char *path, std::string &target) override
    {
        return pass("readlink", path, [&] { return ForwardingFileSystem::doReadLink(path, target); });
    }
    int doRename(const char *from, const char *to) override
    {
        const Step step = next("rename", from, to);
        return step == Step::Pass || step == Step::Shorten ? ForwardingFileSystem::doRename(from, to) : refuse(step);
    }
    int doList(const char *folder, std::vector<std::string> &names) override
    {
        return pass("list", folder, [&] { return ForwardingFileSystem::doList(folder, names); });
    }
    int doRemove(const char *path) override
    {
        return pass("remove", path, [&] { return ForwardingFileSystem::doRemove(path); });
    }
    int doLockExclusive(int fd) override
    {
        return pass("lock", fileOf(fd), [&] { return ForwardingFileSystem::doLockExclusive(fd); });
    }

private:
    enum class Step { Pass, Shorten, Fail, Interrupt, Refuse };

    Step next(const char *name, std::string file, std::string to = {})
    {
        std::lock_guard lock(mutex_);
        calls_.push_back({name, std::move(file), std::move(to)});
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
    int pass(const char *name, std::string file, Call call)
    {
        const Step step = next(name, std::move(file));
        return step == Step::Pass || step == Step::Shorten ? static_cast<int>(call()) : refuse(step);
    }

    InjectedFault fault_;
    mutable std::mutex mutex_; // the store is read in a thread of its own
    std::vector<FileCall> calls_;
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
