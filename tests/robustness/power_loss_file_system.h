#pragma once

// A file system for the tests that passes every call on to the operating system's in one
// folder and remembers what a power cut would leave of it: what each file held at its last
// sync, and which names the folder's last sync made durable. After a given number of calls
// the power goes: every later call is refused, as for a process that is gone, and
// losePower() puts the folder in the state the disk would come back with. Unsynced data is
// lost whole (a file whose name survives but whose bytes were never synced comes back
// empty), and so is every create, rename and removal made since the folder's last sync.
// Only the folder it is given is followed; calls elsewhere pass through unremembered.

#include "forwarding_file_system.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace quillock::testing {

class PowerLossFileSystem : public ForwardingFileSystem {
public:
    // Whatever `folder` holds now is on disk for good. The power goes after `callsBeforeCut`
    // calls (never, when it is negative).
    PowerLossFileSystem(const QString &folder, int callsBeforeCut)
        : folder_(QDir(folder).canonicalPath())
        , callsBeforeCut_(callsBeforeCut)
    {
        const QDir dir(folder_);
        for (const QFileInfo &entry : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
            QFile file(entry.filePath());
            const int id = nextId_++;
            names_[entry.fileName().toStdString()] = id;
            if (file.open(QIODevice::ReadOnly))
                syncedBytes_[id] = file.readAll().toStdString();
        }
        durableNames_ = names_;
    }

    // The calls made so far, refused ones included.
    int calls() const
    {
        std::lock_guard lock(mutex_);
        return calls_;
    }

    // The disk as it comes back after the power went: the descriptors are gone, every file
    // of the folder holds what it held at its last sync, and the folder holds the names its
    // last sync saw. Call it once, after the process's part is over.
    void losePower()
    {
        closeWhatTheDeadProcessHeld();
        std::lock_guard lock(mutex_);
        const QDir dir(folder_);
        for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
            QFile::remove(dir.filePath(name));
        for (const auto &[name, id] : durableNames_) {
            QFile file(dir.filePath(QString::fromStdString(name)));
            if (!file.open(QIODevice::WriteOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
                qFatal("cannot bring back a file after the power cut");
            const auto synced = syncedBytes_.find(id);
            if (synced != syncedBytes_.end())
                file.write(synced->second.data(), qint64(synced->second.size()));
        }
    }

protected:
    int doOpen(const char *path, int flags, mode_t mode) override
    {
        if (!powerOn())
            return refused();
        const std::optional<std::string> name = nameOf(path);
        const bool folder = isFolder(path);
        const int fd = ForwardingFileSystem::doOpen(path, flags, mode);
        if (fd < 0)
            return fd;
        std::lock_guard lock(mutex_);
        if (folder) {
            opened_[fd] = kFolder;
        } else if (name) {
            if (!names_.contains(*name))
                names_[*name] = nextId_++; // created: nothing of it is on disk yet
            opened_[fd] = names_[*name];
        }
        return fd;
    }
    ssize_t doRead(int fd, char *buffer, std::size_t size) override
    {
        return powerOn() ? ForwardingFileSystem::doRead(fd, buffer, size) : refused();
    }
    ssize_t doReadAt(int fd, char *buffer, std::size_t size, off_t offset) override
    {
        return powerOn() ? ForwardingFileSystem::doReadAt(fd, buffer, size, offset) : refused();
    }
    ssize_t doWrite(int fd, const char *bytes, std::size_t size) override
    {
        return powerOn() ? ForwardingFileSystem::doWrite(fd, bytes, size) : refused();
    }
    int doRewind(int fd) override { return powerOn() ? ForwardingFileSystem::doRewind(fd) : refused(); }
    int doSync(int fd) override
    {
        if (!powerOn())
            return refused();
        const int synced = ForwardingFileSystem::doSync(fd);
        if (synced != 0)
            return synced;
        std::lock_guard lock(mutex_);
        const auto opened = opened_.find(fd);
        if (opened == opened_.end())
            return synced;
        if (opened->second == kFolder) {
            durableNames_ = names_;
        } else {
            // What the file holds now, through its own descriptor, wherever its name is.
            QFile file(QStringLiteral("/proc/self/fd/%1").arg(fd));
            if (!file.open(QIODevice::ReadOnly))
                qFatal("cannot read a synced file back");
            syncedBytes_[opened->second] = file.readAll().toStdString();
        }
        return synced;
    }
    int doClose(int fd) override
    {
        if (!powerOn())
            return refused(); // the process is gone: its descriptors stay until losePower()
        {
            std::lock_guard lock(mutex_);
            opened_.erase(fd);
        }
        return ForwardingFileSystem::doClose(fd);
    }
    int doStat(const char *path, struct stat &info) override
    {
        return powerOn() ? ForwardingFileSystem::doStat(path, info) : refused();
    }
    int doLstat(const char *path, struct stat &info) override
    {
        return powerOn() ? ForwardingFileSystem::doLstat(path, info) : refused();
    }
    int doFstat(int fd, struct stat &info) override
    {
        return powerOn() ? ForwardingFileSystem::doFstat(fd, info) : refused();
    }
    int doChmod(int fd, mode_t mode) override
    {
        return powerOn() ? ForwardingFileSystem::doChmod(fd, mode) : refused();
    }
    int doChown(int fd, uid_t owner, gid_t group) override
    {
        return powerOn() ? ForwardingFileSystem::doChown(fd, owner, group) : refused();
    }
    int doReadLink(const char *path, std::string &target) override
    {
        return powerOn() ? ForwardingFileSystem::doReadLink(path, target) : refused();
    }
    int doRename(const char *from, const char *to) override
    {
        if (!powerOn())
            return refused();
        const int renamed = ForwardingFileSystem::doRename(from, to);
        const std::optional<std::string> fromName = nameOf(from);
        const std::optional<std::string> toName = nameOf(to);
        std::lock_guard lock(mutex_);
        if (renamed == 0 && fromName && toName && names_.contains(*fromName)) {
            names_[*toName] = names_[*fromName];
            names_.erase(*fromName);
        }
        return renamed;
    }
    int doList(const char *folder, std::vector<std::string> &names) override
    {
        return powerOn() ? ForwardingFileSystem::doList(folder, names) : refused();
    }
    int doRemove(const char *path) override
    {
        if (!powerOn())
            return refused();
        const int removed = ForwardingFileSystem::doRemove(path);
        const std::optional<std::string> name = nameOf(path);
        std::lock_guard lock(mutex_);
        if (removed == 0 && name)
            names_.erase(*name);
        return removed;
    }
    int doLockExclusive(int fd) override { return powerOn() ? ForwardingFileSystem::doLockExclusive(fd) : refused(); }

private:
    static constexpr int kFolder = -1; // what a descriptor of the folder itself is opened on

    // Counts the call; false once the power has gone.
    bool powerOn()
    {
        std::lock_guard lock(mutex_);
        ++calls_;
        return callsBeforeCut_ < 0 || calls_ <= callsBeforeCut_;
    }
    static int refused()
    {
        errno = EIO;
        return -1;
    }

    bool isFolder(const char *path) const { return QFileInfo(QFile::decodeName(path)).canonicalFilePath() == folder_; }
    // The name of `path` in the folder, when it is in the folder followed.
    std::optional<std::string> nameOf(const char *path) const
    {
        const QFileInfo info(QFile::decodeName(path));
        if (QDir(info.absolutePath()).canonicalPath() != folder_ || info.fileName().isEmpty())
            return std::nullopt;
        return info.fileName().toStdString();
    }

    const QString folder_;
    const int callsBeforeCut_;
    mutable std::mutex mutex_; // the store is read in a thread of its own
    int calls_ = 0;
    int nextId_ = 0;                          // each file its own number, as long as the test runs
    std::map<std::string, int> names_;        // the folder's names now, and their files
    std::map<std::string, int> durableNames_; // as the folder's last sync saw them
    std::map<int, std::string> syncedBytes_;  // what each file held at its last sync
    std::map<int, int> opened_;               // each descriptor's file, or kFolder
};

} // namespace quillock::testing
