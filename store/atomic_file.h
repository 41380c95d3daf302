#pragma once

#include <QFile>
#include <QString>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quillock {

// The whole content of a file. Throws Error: "<path>: file not found", "<path>: cannot be read: …".
std::string read_whole_file(const QString &path);

// A file read piece by piece into one reused buffer, so that going through a large file
// costs neither memory of its size nor the page faults of a fresh buffer that large.
// Opening throws as read_whole_file does.
class FileChunks {
public:
    explicit FileChunks(const QString &path);

    // The next piece of the file, valid until the next call; empty at the end.
    // Throws Error "<path>: cannot be read: …".
    std::string_view next();

private:
    static constexpr std::size_t kChunkSize = 256 * 1024; // well inside the CPU's caches
    QString path_;
    QFile file_;
    std::vector<char> buffer_;
};

// Replaces the file's whole content so that at every moment the file holds either the old
// or the new content: the new text goes to a temporary file beside it, is flushed to disk
// and renamed over the file, and the folder is synced so that the rename survives a power
// loss. A symbolic link is written through to its target; an existing file keeps its
// permission bits (and its owner, where the process may give it away), a new one is
// readable and writable by its owner only. On failure the old file is untouched and
// Error says "<path>: cannot be written: <reason>".
void save_atomically(const QString &path, std::string_view bytes);

// Takes one piece of the new content.
using WritePiece = std::function<void(std::string_view)>;

// The same, with the new content made piece by piece by `produce`, which hands each piece
// to the function it is given, so that a large file is never held whole. Whatever
// `produce` throws leaves the old file untouched and is passed on as it is.
void save_atomically(const QString &path, const std::function<void(const WritePiece &)> &produce);

} // namespace quillock
