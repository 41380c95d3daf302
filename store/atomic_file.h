#pragma once

#include <QString>

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillock {

// An open file descriptor, closed when it goes.
class ReadableFile {
public:
    explicit ReadableFile(int fd) : fd_(fd) {}
    ReadableFile(const ReadableFile &) = delete;
    ReadableFile &operator=(const ReadableFile &) = delete;
    ~ReadableFile();
    int fd() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// The whole content of a regular file (a link to one is followed). Throws Error of kind
// FileNotFound, IsFolder, NotRegularFile (a device, a pipe or a socket is never read) or
// ReadFailed.
std::string read_whole_file(const QString &path);

// A file read piece by piece into one reused buffer, so that going through a large file
// costs neither memory of its size nor the page faults of a fresh buffer that large.
// Opening throws as read_whole_file does.
class FileChunks {
public:
    explicit FileChunks(const QString &path);

    // The next piece of the file, valid until the next call; empty at the end.
    // Throws Error of kind ReadFailed.
    std::string_view next();
    // Back to the start of the file.
    void restart();
    // The open file, for locking it.
    int fd() const { return file_.fd(); }

private:
    static constexpr std::size_t kChunkSize = 256 * 1024; // well inside the CPU's caches
    QString path_;
    ReadableFile file_;
    std::vector<char> buffer_;
};

// Replaces the file's whole content so that at every moment the file holds either the old
// or the new content: the new text goes to a temporary file beside it, is flushed to disk
// and renamed over the file, and the folder is synced so that the rename survives a power
// loss. A symbolic link is written through to its target; an existing file keeps its
// permission bits (and its owner, where the process may give it away), a new one is
// readable and writable by its owner only. On failure the old file is untouched, no
// temporary file is left, and Error names the path with kind WriteFailed (or another
// Write…/Folder… kind). A terminating signal (SIGTERM, SIGINT, SIGHUP) that arrives
// meanwhile removes the temporary file before it ends the process.
void save_atomically(const QString &path, std::string_view bytes);

// Takes one piece of the new content.
using WritePiece = std::function<void(std::string_view)>;

// The same, with the new content made piece by piece by `produce`, which hands each piece
// to the function it is given, so that a large file is never held whole. Whatever
// `produce` throws leaves the old file untouched and is passed on as it is.
void save_atomically(const QString &path, const std::function<void(const WritePiece &)> &produce);

// Replaces a file as save_atomically does, for a file that is nobody else's business: never
// through a symbolic link (Error WriteTargetIsLink), only over a regular file
// (WriteTargetIsFolder, WriteTargetNotRegular), and always readable and writable by its
// owner only, whatever permissions it had.
void save_owner_only(const QString &path, std::string_view bytes);

// Removes what rewrites of `path` (links followed, as save_atomically follows them) left
// behind when they were killed before they could clean up: the temporary files beside it
// that carry exactly the names save_atomically gives them and belong to this user. Only
// safe while no other rewrite of the file can be running, that is under the store's lock.
void remove_stale_temporaries(const QString &path);

} // namespace quillock
