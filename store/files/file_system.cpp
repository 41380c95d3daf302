#include "store/files/file_system.h"

#include <cerrno>

namespace quillock {

namespace {

// Makes `call` again for as long as a signal interrupts it.
template <class Call>
auto uninterrupted(Call call)
{
    for (;;) {
        const auto result = call();
        if (result >= 0 || errno != EINTR)
            return result;
    }
}

} // namespace

int FileSystem::open(const char *path, int flags, mode_t mode)
{
    return uninterrupted([&] { return doOpen(path, flags, mode); });
}

ssize_t FileSystem::read(int fd, char *buffer, std::size_t size)
{
    return uninterrupted([&] { return doRead(fd, buffer, size); });
}

ssize_t FileSystem::readAt(int fd, char *buffer, std::size_t size, off_t offset)
{
    return uninterrupted([&] { return doReadAt(fd, buffer, size, offset); });
}

ssize_t FileSystem::write(int fd, const char *bytes, std::size_t size)
{
    return uninterrupted([&] { return doWrite(fd, bytes, size); });
}

int FileSystem::rewind(int fd)
{
    return uninterrupted([&] { return doRewind(fd); });
}

int FileSystem::sync(int fd)
{
    return uninterrupted([&] { return doSync(fd); });
}

int FileSystem::close(int fd)
{
    // Linux releases the descriptor before close can be interrupted: closing it again could
    // close a file another thread has opened meanwhile under the same number.
    const int result = doClose(fd);
    return result != 0 && errno == EINTR ? 0 : result;
}

int FileSystem::stat(const char *path, struct stat &info)
{
    return uninterrupted([&] { return doStat(path, info); });
}

int FileSystem::lstat(const char *path, struct stat &info)
{
    return uninterrupted([&] { return doLstat(path, info); });
}

int FileSystem::fstat(int fd, struct stat &info)
{
    return uninterrupted([&] { return doFstat(fd, info); });
}

int FileSystem::chmod(int fd, mode_t mode)
{
    return uninterrupted([&] { return doChmod(fd, mode); });
}

int FileSystem::chown(int fd, uid_t owner, gid_t group)
{
    return uninterrupted([&] { return doChown(fd, owner, group); });
}

int FileSystem::readLink(const char *path, std::string &target)
{
    return uninterrupted([&] { return doReadLink(path, target); });
}

int FileSystem::rename(const char *from, const char *to)
{
    return uninterrupted([&] { return doRename(from, to); });
}

int FileSystem::list(const char *folder, std::vector<std::string> &names)
{
    return uninterrupted([&] {
        names.clear(); // an interrupted listing starts again
        return doList(folder, names);
    });
}

int FileSystem::remove(const char *path)
{
    return uninterrupted([&] { return doRemove(path); });
}

LockAttempt FileSystem::lockExclusive(int fd)
{
    if (uninterrupted([&] { return doLockExclusive(fd); }) == 0)
        return LockAttempt::Locked;
    switch (errno) {
    case EWOULDBLOCK:
        return LockAttempt::Busy;
    case ENOLCK:     // no locks (or none left) on this file system, as NFS without its lock service says
    case EOPNOTSUPP: // a file system that does not do flock; ENOTSUP is the same number on Linux
    case ENOSYS:
        return LockAttempt::Unavailable;
    default:
        return LockAttempt::Failed;
    }
}

} // namespace quillock
