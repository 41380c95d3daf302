#pragma once

// File systems for the tests that refuse what a hardened folder or a full disk refuses, the
// way the operating system refuses it, without root, mounts, file attributes or resource
// limits: every other call is passed on to the operating system's.

#include "forwarding_file_system.h"

#include <QFile>
#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <map>
#include <mutex>

namespace quillock::testing {

// A folder whose names cannot change: creating a file, renaming and removing fail with
// `error` (EACCES for a folder without write permission, EPERM for an immutable one).
class FolderRefusingChanges : public ForwardingFileSystem {
public:
    explicit FolderRefusingChanges(int error)
        : error_(error)
    {
    }

protected:
    int doOpen(const char *path, int flags, mode_t mode) override
    {
        struct stat info { };
        if ((flags & O_CREAT) && ForwardingFileSystem::doLstat(path, info) != 0)
            return refuse();
        return ForwardingFileSystem::doOpen(path, flags, mode);
    }
    int doRename(const char *, const char *) override { return refuse(); }
    int doRemove(const char *) override { return refuse(); }

private:
    int refuse() const
    {
        errno = error_;
        return -1;
    }

    int error_;
};

// A file that cannot be replaced, as an immutable one: a rename onto it fails with EPERM.
class FileRefusingReplacement : public ForwardingFileSystem {
public:
    explicit FileRefusingReplacement(const QString &path)
        : path_(QFileInfo(path).absoluteFilePath())
    {
    }

protected:
    int doRename(const char *from, const char *to) override
    {
        if (QFileInfo(QFile::decodeName(to)).absoluteFilePath() == path_) {
            errno = EPERM;
            return -1;
        }
        return ForwardingFileSystem::doRename(from, to);
    }

private:
    QString path_;
};

// Writes that run out of room: past `bytes` in one file (the file size limit: EFBIG), or
// past `bytes` written in all (a full disk: ENOSPC). As the system does, a write that
// crosses the limit writes what fits, and only the next one fails.
class LimitedWrites : public ForwardingFileSystem {
public:
    enum class Limit { FileSize, DiskRoom };

    LimitedWrites(Limit limit, std::size_t bytes)
        : limit_(limit)
        , bytes_(bytes)
    {
    }

protected:
    ssize_t doWrite(int fd, const char *bytes, std::size_t size) override
    {
        std::lock_guard lock(mutex_);
        std::size_t &used = limit_ == Limit::FileSize ? written_[fd] : total_;
        const std::size_t room = bytes_ - std::min(used, bytes_);
        if (room == 0 && size > 0) {
            errno = limit_ == Limit::FileSize ? EFBIG : ENOSPC;
            return -1;
        }
        const ssize_t written = ForwardingFileSystem::doWrite(fd, bytes, std::min(size, room));
        if (written > 0)
            used += static_cast<std::size_t>(written);
        return written;
    }
    int doClose(int fd) override
    {
        {
            std::lock_guard lock(mutex_);
            written_.erase(fd);
        }
        return ForwardingFileSystem::doClose(fd);
    }

private:
    Limit limit_;
    std::size_t bytes_;
    std::mutex mutex_;
    std::map<int, std::size_t> written_; // by descriptor: what each file was given
    std::size_t total_ = 0;
};

} // namespace quillock::testing
