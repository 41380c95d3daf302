#include "store/files/atomic_file.h"

#include "store/error.h"
#include "store/files/file_system.h"
#include "store/files/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace quillock {

namespace {

std::string display_name(const QString &path) { return path.toStdString(); }

[[noreturn]] void fail(Error::Kind kind, const QString &path) { throw Error(kind, display_name(path)); }

[[noreturn]] void fail_system(Error::Kind kind, const QString &path, int error)
{
    throw Error::system(kind, display_name(path), error);
}

[[noreturn]] void fail_write_errno(const QString &path, int error)
{
    fail_system(Error::Kind::WriteFailed, path, error);
}

// The file a write to `path` lands in: symbolic links are followed to their last target,
// which need not exist yet. The links themselves stay as they are.
QString final_target(FileSystem &files, const QString &path)
{
    constexpr int kMaxLinks = 40; // as the kernel allows before ELOOP
    QString current = QFileInfo(path).absoluteFilePath();
    for (int hops = 0;; ++hops) {
        const QByteArray name = QFile::encodeName(current);
        struct stat info { };
        if (files.lstat(name.constData(), info) != 0) {
            if (errno == ENOENT)
                return current; // a file to be created
            fail_write_errno(path, errno);
        }
        if (!S_ISLNK(info.st_mode))
            return current;
        if (hops == kMaxLinks)
            fail_write_errno(path, ELOOP);
        std::string target;
        if (files.readLink(name.constData(), target) != 0)
            fail_write_errno(path, errno);
        // A relative target is relative to the link's folder.
        current = QFileInfo(current).dir().absoluteFilePath(QFile::decodeName(target.c_str()));
    }
}

// 0 when every byte was written, else the errno of the failure.
int write_all(FileSystem &files, int fd, std::string_view bytes)
{
    const char *next = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = files.write(fd, next, left);
        if (written < 0)
            return errno;
        if (written == 0)
            return EIO;
        next += written;
        left -= static_cast<std::size_t>(written);
    }
    return 0;
}

// Why the folder could not be synced, if it could not.
std::optional<Error> sync_folder(FileSystem &files, const QString &path, const QByteArray &folder)
{
    const int fd = files.open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return Error::system(Error::Kind::FolderOpenFailed, display_name(path), errno);
    const int rc = files.sync(fd);
    const int savedErrno = errno;
    files.close(fd);
    // Some file systems cannot sync a folder at all (EINVAL): nothing more can be done there.
    if (rc != 0 && savedErrno != EINVAL)
        return Error::system(Error::Kind::FolderSyncFailed, display_name(path), savedErrno);
    return std::nullopt;
}

// Opens `path` for reading, only when it is a regular file (a link to one is followed):
// a device could be endless, a pipe could block for good, and neither is a store. The type
// is checked before opening, so that no device is ever opened, and again on what was
// opened, in case the path was replaced in between.
int open_for_reading(FileSystem &files, const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info { };
    if (files.stat(name.constData(), info) != 0) {
        if (errno == ENOENT)
            fail(Error::Kind::FileNotFound, path);
        fail_system(Error::Kind::ReadFailed, path, errno);
    }
    const auto check_type = [&path](const struct stat &st) {
        if (S_ISDIR(st.st_mode))
            fail(Error::Kind::IsFolder, path);
        if (!S_ISREG(st.st_mode))
            fail(Error::Kind::NotRegularFile, path);
    };
    check_type(info);
    // Non-blocking, so that a pipe put there since the check cannot hold the window.
    const int fd = files.open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT)
            fail(Error::Kind::FileNotFound, path);
        fail_system(Error::Kind::ReadFailed, path, errno);
    }
    ReadableFile guard(files, fd);
    if (files.fstat(fd, info) != 0)
        fail_system(Error::Kind::ReadFailed, path, errno);
    check_type(info);
    return guard.release();
}

// Up to `size` bytes into `buffer`; 0 at the end of the file.
std::size_t read_some(FileSystem &files, int fd, char *buffer, std::size_t size, const QString &path)
{
    const ssize_t got = files.read(fd, buffer, size);
    if (got < 0)
        fail_system(Error::Kind::ReadFailed, path, errno);
    return static_cast<std::size_t>(got);
}

} // namespace

ReadableFile::~ReadableFile()
{
    if (fd_ >= 0)
        files_.close(fd_);
}

std::string read_whole_file(FileSystem &files, const QString &path)
{
    const ReadableFile file(files, open_for_reading(files, path));
    struct stat info { };
    const std::size_t size
        = files.fstat(file.fd(), info) == 0 ? static_cast<std::size_t>(std::max<off_t>(info.st_size, 0)) : 0;
    // Straight into the string that is returned: a large file is not copied again.
    std::string bytes(size, '\0');
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size())
            bytes.resize(bytes.size() + 4096); // the file grew since
        const std::size_t got = read_some(files, file.fd(), bytes.data() + filled, bytes.size() - filled, path);
        if (got == 0)
            break;
        filled += got;
    }
    bytes.resize(filled);
    return bytes;
}

std::size_t file_size(FileSystem &files, const QString &path)
{
    struct stat info { };
    if (files.stat(QFile::encodeName(path).constData(), info) != 0)
        return 0;
    return static_cast<std::size_t>(std::max<off_t>(info.st_size, 0));
}

FileChunks::FileChunks(FileSystem &files, const QString &path)
    : files_(files)
    , path_(path)
    , file_(files, open_for_reading(files, path))
{
}

std::string_view FileChunks::next()
{
    if (buffer_.empty()) // a reader that reads into buffers of its own never needs it
        buffer_.resize(kChunkSize);
    return {buffer_.data(), nextInto(buffer_.data(), buffer_.size())};
}

std::size_t FileChunks::nextInto(char *buffer, std::size_t size)
{
    return read_some(files_, file_.fd(), buffer, size, path_);
}

std::size_t FileChunks::readAt(std::uint64_t offset, char *buffer, std::size_t size)
{
    const ssize_t got = files_.readAt(file_.fd(), buffer, size, static_cast<off_t>(offset));
    if (got < 0)
        fail_system(Error::Kind::ReadFailed, path_, errno);
    return static_cast<std::size_t>(got);
}

std::uint64_t FileChunks::size()
{
    struct stat info { };
    return files_.fstat(file_.fd(), info) == 0 ? static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0)) : 0;
}

void FileChunks::restart()
{
    if (files_.rewind(file_.fd()) != 0)
        fail_system(Error::Kind::ReadFailed, path_, errno);
}

namespace {

// The temporary file's name beside `target`: a dot, the target's name, a dot and six
// random letters or digits (as mkstemp would choose them). remove_stale_temporaries
// recognises exactly this shape.
QByteArray temporary_prefix(const QFileInfo &target) { return '.' + QFile::encodeName(target.fileName()) + '.'; }
constexpr std::string_view kTemporaryAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kTemporaryRandomLength = 6;
constexpr int kTemporaryNameAttempts = 100; // against names taken already

QByteArray random_temporary_suffix()
{
    QByteArray suffix(static_cast<qsizetype>(kTemporaryRandomLength), '\0');
    for (char &c : suffix)
        c = kTemporaryAlphabet[QRandomGenerator::global()->bounded(static_cast<quint32>(kTemporaryAlphabet.size()))];
    return suffix;
}

// Temporary files that a failed rewrite could not remove (a second failure, of the removal
// itself). Each is tried again before every later rewrite; until one of those removes it,
// every failure of a rewrite names it, so that the user can remove it by hand. The sweep
// under the store's lock would find it too, but only while the lock works, and only where
// its owner is this user.
class UnremovedTemporaries {
public:
    void add(const QByteArray &name)
    {
        const std::lock_guard lock(mutex_);
        if (std::find(names_.begin(), names_.end(), name) == names_.end())
            names_.push_back(name);
    }

    void retry(FileSystem &files)
    {
        const std::lock_guard lock(mutex_);
        std::erase_if(names_, [&files](const QByteArray &name) {
            return files.remove(name.constData()) == 0 || errno == ENOENT;
        });
    }

    Error namedIn(const Error &failure) const
    {
        const std::lock_guard lock(mutex_);
        if (names_.empty())
            return failure;
        std::vector<std::string> paths;
        for (const QByteArray &name : names_)
            paths.push_back(QFile::decodeName(name).toStdString());
        return failure.withLeftovers(std::move(paths));
    }

private:
    mutable std::mutex mutex_;
    std::vector<QByteArray> names_;
};

UnremovedTemporaries g_unremoved;

} // namespace

Error with_unremoved_temporaries(const Error &failure) { return g_unremoved.namedIn(failure); }

AtomicFile::AtomicFile(FileSystem &files, const QString &path, Mode mode, Sync sync)
    : files_(files)
    , path_(path)
    , sync_(sync)
{
    // Every write, the sync and the close are checked, so that a short write (a full disk, a
    // file size limit) can never be renamed over the old file.
    g_unremoved.retry(files);
    const bool ownerOnly = mode == Mode::OwnerOnly;
    const QString target = ownerOnly ? QFileInfo(path).absoluteFilePath() : final_target(files, path);
    targetName_ = QFile::encodeName(target);

    struct stat existing { };
    // Without following a link where none may be written through: the link itself is refused.
    const bool exists
        = (ownerOnly ? files.lstat(targetName_.constData(), existing) : files.stat(targetName_.constData(), existing))
        == 0;
    if (!exists && errno != ENOENT)
        fail_write_errno(path, errno);
    if (exists && S_ISLNK(existing.st_mode))
        fail(Error::Kind::WriteTargetIsLink, path);
    if (exists && S_ISDIR(existing.st_mode))
        fail(Error::Kind::WriteTargetIsFolder, path);
    if (exists && !S_ISREG(existing.st_mode))
        fail(Error::Kind::WriteTargetNotRegular, path);

    const QFileInfo targetInfo(target);
    folder_ = QFile::encodeName(targetInfo.absolutePath());
    // The name is chosen, and a terminating signal set to remove it, before the file is
    // created: creating a file can wait for the disk, and a signal that arrives meanwhile is
    // handled the moment the call returns, before anything after it could run.
    for (int attempt = 1;; ++attempt) {
        const QByteArray name = folder_ + '/' + temporary_prefix(targetInfo) + random_temporary_suffix();
        removedOnTermination_.emplace(name.constData());
        // Created readable and writable by its owner only, and only if the name is free.
        fd_ = files.open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (fd_ >= 0) {
            temporaryName_ = name;
            break;
        }
        const int error = errno;
        removedOnTermination_.reset(); // the name is not ours
        if (error != EEXIST || attempt == kTemporaryNameAttempts)
            fail_write_errno(path, error);
    }
    // A constructor that throws runs no destructor: from here on, a failure removes the
    // temporary file and closes it itself.
    try {
        // The new file takes the old one's owner where the process may give it away (as
        // root), and exactly the old permission bits; a new file, and one that is owner-only
        // whatever it was, is readable and writable by its owner only.
        mode_t bits = S_IRUSR | S_IWUSR;
        if (exists && !ownerOnly) {
            struct stat created { };
            if (files.fstat(fd_, created) == 0
                && (created.st_uid != existing.st_uid || created.st_gid != existing.st_gid)) {
                // Refused to an ordinary user, whose new file is then simply the user's own.
                [[maybe_unused]] const int owned = files.chown(fd_, existing.st_uid, existing.st_gid);
            }
            bits = existing.st_mode & 07777;
        }
        if (files.chmod(fd_, bits) != 0)
            fail_write_errno(path, errno);
    } catch (const Error &failure) {
        failAfterDiscarding(failure);
    } catch (...) {
        discard();
        throw;
    }
}

void AtomicFile::failAfterDiscarding(const Error &failure)
{
    discard();
    throw with_unremoved_temporaries(failure);
}

AtomicFile::~AtomicFile() { discard(); }

void AtomicFile::discard()
{
    if (fd_ >= 0)
        files_.close(std::exchange(fd_, -1));
    if (!committed_ && !temporaryName_.isEmpty() && files_.remove(temporaryName_.constData()) != 0 && errno != ENOENT)
        g_unremoved.add(temporaryName_);
    temporaryName_.clear();
    removedOnTermination_.reset();
}

void AtomicFile::append(std::string_view bytes)
{
    // Many small pieces are gathered into one write; a large one goes out as it is, after
    // what was gathered before it, without a copy.
    if (bytes.size() >= kWrittenAsItIs) {
        if (!batch_.empty()) {
            writeOut(batch_);
            batch_.clear();
        }
        writeOut(bytes);
        return;
    }
    batch_.append(bytes);
    if (batch_.size() >= kBatchBytes) {
        writeOut(batch_);
        batch_.clear();
    }
}

void AtomicFile::writeOut(std::string_view bytes)
{
    if (const int error = write_all(files_, fd_, bytes))
        failAfterDiscarding(Error::system(Error::Kind::WriteFailed, display_name(path_), error));
}

std::optional<Error> AtomicFile::commit()
{
    FileSystem &files = files_;
    if (!batch_.empty()) {
        writeOut(batch_);
        batch_.clear();
    }
    const auto failed = [this](int error) {
        failAfterDiscarding(Error::system(Error::Kind::WriteFailed, display_name(path_), error));
    };
    if (sync_ == Sync::Durable && files.sync(fd_) != 0)
        failed(errno);
    const int closed = files.close(std::exchange(fd_, -1));
    if (closed != 0)
        failed(errno);

    // rename replaces the name itself: even a link put there since the check is replaced,
    // never written through.
    if (files.rename(temporaryName_.constData(), targetName_.constData()) != 0)
        failed(errno);
    committed_ = true;
    // The temporary name is gone with the rename: nothing is left for a signal to remove.
    removedOnTermination_.reset();
    // The new content is in place now, whatever happens to the folder's sync: from here on
    // nothing is a failure of the change.
    if (sync_ == Sync::Durable)
        return sync_folder(files, path_, folder_);
    return std::nullopt;
}

std::optional<Error> save_atomically(FileSystem &files, const QString &path, std::string_view bytes,
                                     AtomicFile::Mode mode, AtomicFile::Sync sync)
{
    AtomicFile file(files, path, mode, sync);
    file.append(bytes);
    return file.commit();
}

namespace {

// Whether `name` has exactly the shape of an AtomicFile's temporary file for `prefix`.
bool is_temporary_name(std::string_view name, const QByteArray &prefix)
{
    const auto prefixLength = static_cast<std::size_t>(prefix.size());
    return name.size() == prefixLength + kTemporaryRandomLength
        && name.substr(0, prefixLength) == std::string_view(prefix.constData(), prefixLength)
        && name.find_first_not_of(kTemporaryAlphabet, prefixLength) == std::string_view::npos;
}

} // namespace

void remove_stale_temporaries(FileSystem &files, const QString &path, AtomicFile::Mode mode)
{
    // Best effort: a leftover that cannot be removed must not stop the rewrite.
    QString target;
    try {
        target = mode == AtomicFile::Mode::OwnerOnly ? QFileInfo(path).absoluteFilePath() : final_target(files, path);
    } catch (const Error &) {
        return;
    }
    const QFileInfo targetInfo(target);
    const QByteArray prefix = temporary_prefix(targetInfo);
    const QByteArray folder = QFile::encodeName(targetInfo.absolutePath());
    std::vector<std::string> names;
    if (files.list(folder.constData(), names) != 0)
        return;
    for (const std::string &name : names) {
        if (!is_temporary_name(name, prefix))
            continue;
        // Only a regular file of this user's: a link, a folder or someone else's file of
        // that name was not made by a rewrite of ours.
        const QByteArray leftover = folder + '/' + QByteArray::fromStdString(name);
        struct stat info { };
        if (files.lstat(leftover.constData(), info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid())
            files.remove(leftover.constData());
    }
}

} // namespace quillock
