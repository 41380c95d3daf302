#pragma once

// The one way the store and the scratch file reach the file system. Every call they make
// (opening, reading, writing, syncing, changing permissions and owner, renaming, locking,
// listing a folder and removing in it) goes through the FileSystem the caller passes in:
// the program's start-up passes the operating system's down to every action, and a test
// passes its own, such as one that counts the calls and fails any one of them, or one that
// forgets what was not synced when the power goes, so that every failure of every call can
// be tried without root, mounts, tracers or preloaded libraries.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace quillock {

// What an attempt to lock a file exclusively, without waiting, found.
enum class LockAttempt {
    Locked,      // held until the descriptor is closed
    Busy,        // another open of the file holds it
    Unavailable, // the file system keeps no locks (some network file systems)
    Failed,      // locking failed for another reason (EIO, ENOSPC, ...): errno says which
};

// Each call does what the POSIX call of the same name does and fails as it does: -1 with
// errno set. A call that a signal interrupted (EINTR) is made again, here, for every
// implementation: no caller ever sees EINTR, and a test that interrupts a call sees it
// made again.
class FileSystem {
public:
    virtual ~FileSystem() = default;

    int open(const char *path, int flags, mode_t mode = 0);
    ssize_t read(int fd, char *buffer, std::size_t size);
    // pread: from `offset`, leaving the file's position where it was.
    ssize_t readAt(int fd, char *buffer, std::size_t size, off_t offset);
    // May write fewer bytes than asked: the caller writes the rest.
    ssize_t write(int fd, const char *bytes, std::size_t size);
    // lseek to the start of the file.
    int rewind(int fd);
    // fsync.
    int sync(int fd);
    // Never made again: the descriptor is gone whatever close returned, EINTR included.
    int close(int fd);
    // stat (links followed), lstat (the link itself) and fstat.
    int stat(const char *path, struct stat &info);
    int lstat(const char *path, struct stat &info);
    int fstat(int fd, struct stat &info);
    // fchmod and fchown.
    int chmod(int fd, mode_t mode);
    int chown(int fd, uid_t owner, gid_t group);
    // The target of the symbolic link `path`, as the link spells it.
    int readLink(const char *path, std::string &target);
    int rename(const char *from, const char *to);
    // The names in the folder, without "." and "..".
    int list(const char *folder, std::vector<std::string> &names);
    // unlink.
    int remove(const char *path);
    // An advisory lock on the open file `fd`, shared by every process that locks the same
    // file this way, without waiting. It belongs to this open of the file: closing `fd`
    // releases it.
    LockAttempt lockExclusive(int fd);

protected:
    // The calls themselves, made once, EINTR and all.
    virtual int doOpen(const char *path, int flags, mode_t mode) = 0;
    virtual ssize_t doRead(int fd, char *buffer, std::size_t size) = 0;
    virtual ssize_t doReadAt(int fd, char *buffer, std::size_t size, off_t offset) = 0;
    virtual ssize_t doWrite(int fd, const char *bytes, std::size_t size) = 0;
    virtual int doRewind(int fd) = 0;
    virtual int doSync(int fd) = 0;
    virtual int doClose(int fd) = 0;
    virtual int doStat(const char *path, struct stat &info) = 0;
    virtual int doLstat(const char *path, struct stat &info) = 0;
    virtual int doFstat(int fd, struct stat &info) = 0;
    virtual int doChmod(int fd, mode_t mode) = 0;
    virtual int doChown(int fd, uid_t owner, gid_t group) = 0;
    virtual int doReadLink(const char *path, std::string &target) = 0;
    virtual int doRename(const char *from, const char *to) = 0;
    virtual int doList(const char *folder, std::vector<std::string> &names) = 0;
    virtual int doRemove(const char *path) = 0;
    // flock(fd, LOCK_EX | LOCK_NB): 0, or -1 with errno (EWOULDBLOCK when another holds it).
    virtual int doLockExclusive(int fd) = 0;
};

// The operating system's file system (platform_posix.cpp on Linux and other POSIX systems),
// the one the program passes down from its start-up. It keeps no state of its own: the
// thread that checks a store while it is read calls it too.
FileSystem &system_file_system();

} // namespace quillock
