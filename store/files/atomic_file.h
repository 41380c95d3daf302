#pragma once

#include "store/error.h"
#include "store/files/file_system.h"
#include "store/files/platform.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillock {

// An open file descriptor, closed through `files` when it goes.
class ReadableFile {
public:
    ReadableFile(FileSystem &files, int fd)
        : files_(files)
        , fd_(fd)
    {
    }
    ReadableFile(const ReadableFile &) = delete;
    ReadableFile &operator=(const ReadableFile &) = delete;
    ~ReadableFile();
    int fd() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    FileSystem &files_;
    int fd_;
};

// The whole content of a regular file (a link to one is followed). Throws Error of kind
// FileNotFound, IsFolder, NotRegularFile (a device, a pipe or a socket is never read) or
// ReadFailed. Here as everywhere below, every file call goes through the FileSystem given.
std::string read_whole_file(FileSystem &files, const QString &path);

// The size in bytes of the file `path` names (links followed), or 0 when it cannot be
// told: enough to make room for what reading it will bring, never to be trusted further.
std::size_t file_size(FileSystem &files, const QString &path);

// A file read piece by piece into one reused buffer, so that going through a large file
// costs neither memory of its size nor the page faults of a fresh buffer that large.
// Opening throws as read_whole_file does.
class FileChunks {
public:
    FileChunks(FileSystem &files, const QString &path);

    // The next piece of the file, valid until the next call; empty at the end.
    // Throws Error of kind ReadFailed.
    std::string_view next();
    // The same, read into the caller's buffer, at most `size` bytes: how many were read.
    std::size_t nextInto(char *buffer, std::size_t size);
    // At most `size` bytes from `offset` into the caller's buffer, whatever next() has read:
    // how many, 0 past the end. Throws as next() does.
    std::size_t readAt(std::uint64_t offset, char *buffer, std::size_t size);
    // The file's size now, or 0 when it cannot be told.
    std::uint64_t size();
    // Back to the start of the file.
    void restart();
    // The open file, for locking it.
    int fd() const { return file_.fd(); }

private:
    static constexpr std::size_t kChunkSize = 256 * 1024; // well inside the CPU's caches
    FileSystem &files_;
    QString path_;
    ReadableFile file_;
    std::vector<char> buffer_;
};

// A file whose whole content is replaced so that at every moment it holds either the old
// or the new content: the new text goes to a temporary file beside it, which commit()
// flushes to disk and renames over the file, and the folder is then synced so that the
// rename survives a power loss (Sync::RenameOnly leaves both syncs out). Every file call
// goes through the FileSystem it is given. The new text is
// appended piece by piece, so that a large file is never held whole, and goes to the
// temporary file in batches of about 1 MiB.
//
// A symbolic link is written through to its target; an existing file keeps its permission
// bits (and its owner, where the process may give it away), a new one is readable and
// writable by its owner only. With Mode::OwnerOnly the file is nobody else's business:
// never written through a symbolic link (Error WriteTargetIsLink), only over a regular file,
// and always readable and writable by its owner only, whatever permissions it had.
//
// Opening refuses a folder (WriteTargetIsFolder) or any other file that is not a regular
// one (WriteTargetNotRegular) in the file's place. A failure of any step throws Error
// naming the path with kind WriteFailed (or another Write… kind). Until commit() has
// renamed it into place, the old file is untouched, and the temporary file is removed and
// closed when the AtomicFile goes or its construction fails, whatever ended it (if it
// cannot be removed, see with_unremoved_temporaries); a
// terminating signal (SIGTERM, SIGINT,
// SIGHUP) that arrives meanwhile removes it before it ends the process (for one AtomicFile
// at a time: a second one open at once is written all the same, without that cover).
class AtomicFile {
public:
    enum class Mode {
        KeepFile,  // links followed to the file they lead to; owner and permission bits kept
        OwnerOnly, // the path itself, never through a link, always owner-only
    };

    enum class Sync {
        Durable,    // synced before the rename, and the folder after it
        RenameOnly, // atomic, not durable: for a file nothing reads after a power loss
    };

    AtomicFile(FileSystem &files, const QString &path, Mode mode = Mode::KeepFile, Sync sync = Sync::Durable);
    ~AtomicFile();
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    // The next piece of the new content.
    void append(std::string_view bytes);
    // Writes what is left, syncs it and renames it over the file. Call it once; nothing may
    // be appended afterwards. Once the rename is done the new content is in place and
    // nothing more throws: a failure to sync the folder after it is returned (Error of kind
    // FolderOpenFailed or FolderSyncFailed, naming the path), since a power cut may then
    // still bring the old content back. Nothing is returned when the content is on disk for
    // good, or when Sync::RenameOnly asked for no syncs.
    std::optional<Error> commit();

private:
    // What is gathered before it goes to the file: few enough writes to cost nothing, little
    // enough memory to matter to no one.
    static constexpr std::size_t kBatchBytes = 1 << 20;
    // A piece at least this large is written as it is rather than copied into the batch.
    static constexpr std::size_t kWrittenAsItIs = 64 * 1024;

    void writeOut(std::string_view bytes);
    // Closes the temporary file and, unless it was renamed into place, removes it; one that
    // cannot be removed is remembered (see with_unremoved_temporaries).
    void discard();
    // Discards the temporary file, then throws `failure` naming what could not be removed.
    [[noreturn]] void failAfterDiscarding(const Error &failure);

    FileSystem &files_;
    QString path_; // as the caller named it, for errors
    QByteArray targetName_;
    QByteArray folder_;
    // Declared before the temporary file's name, so that it is still there while the
    // destructor removes the file.
    std::optional<platform::RemovedOnTermination> removedOnTermination_;
    QByteArray temporaryName_;
    int fd_ = -1;
    Sync sync_;
    bool committed_ = false;
    std::string batch_;
};

// `failure` naming, besides, the temporary files that failed rewrites could not remove and
// that are still there: each AtomicFile tries to remove them again before it starts, and
// one that goes with a failure (its own or its caller's) names them in the Error it throws.
// For a caller whose failure came from elsewhere while an AtomicFile was open: call it once
// that AtomicFile has gone.
Error with_unremoved_temporaries(const Error &failure);

// Replaces the file's whole content with `bytes`, as an AtomicFile of that mode does, and
// returns what its commit() returns.
std::optional<Error> save_atomically(FileSystem &files, const QString &path, std::string_view bytes,
                                     AtomicFile::Mode mode = AtomicFile::Mode::KeepFile,
                                     AtomicFile::Sync sync = AtomicFile::Sync::Durable);

// Removes what rewrites of `path` made in `mode` (links followed for Mode::KeepFile, as
// AtomicFile follows them) left behind when they were killed before they could clean up:
// the temporary files beside it that carry exactly the names AtomicFile gives them and
// belong to this user. Only safe while no other rewrite of the file can be running, that
// is under the store's lock. Best effort: a failure leaves the files as they are.
void remove_stale_temporaries(FileSystem &files, const QString &path,
                              AtomicFile::Mode mode = AtomicFile::Mode::KeepFile);

} // namespace quillock
