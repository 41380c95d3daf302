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
// readable and writable by its owner only. On failure the old file is untouched and
// Error names the path with kind WriteFailed (or another Write…/Folder… kind).
void save_atomically(const QString &path, std::string_view bytes);

// Takes one piece of the new content.
using WritePiece = std::function<void(std::string_view)>;

// The same, with the new content made piece by piece by `produce`, which hands each piece
// to the function it is given, so that a large file is never held whole. Whatever
// `produce` throws leaves the old file untouched and is passed on as it is.
void save_atomically(const QString &path, const std::function<void(const WritePiece &)> &produce);

} // namespace quillock
