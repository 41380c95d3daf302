#pragma once

// The base of the tests' file systems: every call is passed on to another file system (the
// operating system's unless told otherwise), so that a double overrides only the calls it
// changes and passes the rest on through this base. It knows the file behind every
// descriptor opened through it, so that a double can name the file of each call it sees,
// and which descriptors are still open.

#include "store/files/file_system.h"

#include <cerrno>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace quillock::testing {

class ForwardingFileSystem : public FileSystem {
public:
    explicit ForwardingFileSystem(FileSystem &target = system_file_system())
        : target_(&target)
    {
    }

    // Where the calls go from the next one on. For tests, between actions: the calls of one
    // action all go to one file system.
    void setTarget(FileSystem &target) { target_ = &target; }

    // The path the descriptor was opened under through this file system, "" for any other.
    std::string fileOf(int fd) const
    {
        std::lock_guard lock(mutex_);
        const auto found = open_.find(fd);
        return found == open_.end() ? std::string() : found->second;
    }
    // Descriptors opened through it and not closed through it yet.
    std::set<int> openDescriptors() const
    {
        std::lock_guard lock(mutex_);
        std::set<int> open;
        for (const auto &[fd, file] : open_)
            open.insert(fd);
        return open;
    }
    // What the system does when a process dies: the descriptors it held are closed.
    void closeWhatTheDeadProcessHeld()
    {
        for (int fd : openDescriptors())
            ForwardingFileSystem::doClose(fd);
    }

protected:
    int doOpen(const char *path, int flags, mode_t mode) override
    {
        const int fd = target_->open(path, flags, mode);
        if (fd >= 0) {
            std::lock_guard lock(mutex_);
            open_[fd] = path;
        }
        return fd;
    }
    ssize_t doRead(int fd, char *buffer, std::size_t size) override { return target_->read(fd, buffer, size); }
    ssize_t doReadAt(int fd, char *buffer, std::size_t size, off_t offset) override
    {
        return target_->readAt(fd, buffer, size, offset);
    }
    ssize_t doWrite(int fd, const char *bytes, std::size_t size) override { return target_->write(fd, bytes, size); }
    int doRewind(int fd) override { return target_->rewind(fd); }
    int doSync(int fd) override { return target_->sync(fd); }
    int doClose(int fd) override
    {
        {
            std::lock_guard lock(mutex_);
            open_.erase(fd);
        }
        return target_->close(fd);
    }
    int doStat(const char *path, struct stat &info) override { return target_->stat(path, info); }
    int doLstat(const char *path, struct stat &info) override { return target_->lstat(path, info); }
    int doFstat(int fd, struct stat &info) override { return target_->fstat(fd, info); }
    int doChmod(int fd, mode_t mode) override { return target_->chmod(fd, mode); }
    int doChown(int fd, uid_t owner, gid_t group) override { return target_->chown(fd, owner, group); }
    int doReadLink(const char *path, std::string &target) override { return target_->readLink(path, target); }
    int doRename(const char *from, const char *to) override { return target_->rename(from, to); }
    int doList(const char *folder, std::vector<std::string> &names) override { return target_->list(folder, names); }
    int doRemove(const char *path) override { return target_->remove(path); }
    int doLockExclusive(int fd) override
    {
        switch (target_->lockExclusive(fd)) {
        case LockAttempt::Locked:
            return 0;
        case LockAttempt::Busy:
            errno = EWOULDBLOCK;
            return -1;
        case LockAttempt::Unavailable:
        case LockAttempt::Failed:
            return -1; // with the target's errno
        }
        return -1;
    }

private:
    FileSystem *target_;
    mutable std::mutex mutex_; // the store is read in a thread of its own
    std::map<int, std::string> open_;
};

} // namespace quillock::testing
