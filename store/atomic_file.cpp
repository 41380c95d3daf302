#include "store/atomic_file.h"

#include "store/error.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillock {

namespace {

std::string display_name(const QString &path)
{
    return path.toStdString();
}

[[noreturn]] void fail(Error::Kind kind, const QString &path)
{
    throw Error(kind, display_name(path));
}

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
QString final_target(const QString &path)
{
    constexpr int kMaxLinks = 40; // as the kernel allows before ELOOP
    QFileInfo info(path);
    for (int hops = 0; info.isSymLink(); ++hops) {
        if (hops == kMaxLinks)
            fail_write_errno(path, ELOOP);
        info.setFile(info.symLinkTarget());
    }
    return info.absoluteFilePath();
}

// The temporary file beside the target, removed again unless it was renamed into place.
class TemporaryFile {
public:
    TemporaryFile() = default;
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;
    ~TemporaryFile()
    {
        if (fd >= 0)
            ::close(fd);
        if (!renamed && !name.isEmpty())
            ::unlink(name.constData());
    }

    int fd = -1;
    QByteArray name;
    bool renamed = false;
};

// 0 when every byte was written, else the errno of the failure.
int write_all(int fd, std::string_view bytes)
{
    const char *next = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, next, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (written == 0)
            return EIO;
        next += written;
        left -= static_cast<std::size_t>(written);
    }
    return 0;
}

void sync_folder(const QString &path, const QByteArray &folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        fail_system(Error::Kind::FolderOpenFailed, path, errno);
    const int rc = ::fsync(fd);
    const int savedErrno = errno;
    ::close(fd);
    // Some file systems cannot sync a folder at all (EINVAL); the rename has happened then.
    if (rc != 0 && savedErrno != EINVAL)
        fail_system(Error::Kind::FolderSyncFailed, path, savedErrno);
}

// Opens `path` for reading, only when it is a regular file (a link to one is followed):
// a device could be endless, a pipe could block for good, and neither is a store. The type
// is checked before opening, so that no device is ever opened, and again on what was
// opened, in case the path was replaced in between.
int open_for_reading(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::stat(name.constData(), &info) != 0) {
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
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT)
            fail(Error::Kind::FileNotFound, path);
        fail_system(Error::Kind::ReadFailed, path, errno);
    }
    ReadableFile guard(fd);
    if (::fstat(fd, &info) != 0)
        fail_system(Error::Kind::ReadFailed, path, errno);
    check_type(info);
    return guard.release();
}

// Up to `size` bytes into `buffer`; 0 at the end of the file.
std::size_t read_some(int fd, char *buffer, std::size_t size, const QString &path)
{
    for (;;) {
        const ssize_t got = ::read(fd, buffer, size);
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            fail_system(Error::Kind::ReadFailed, path, errno);
    }
}

} // namespace

ReadableFile::~ReadableFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::string read_whole_file(const QString &path)
{
    const ReadableFile file(open_for_reading(path));
    struct stat info {};
    const std::size_t size = ::fstat(file.fd(), &info) == 0 ? static_cast<std::size_t>(std::max<off_t>(info.st_size, 0)) : 0;
    // Straight into the string that is returned: a large file is not copied again.
    std::string bytes(size, '\0');
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size())
            bytes.resize(bytes.size() + 4096); // the file grew since
        const std::size_t got = read_some(file.fd(), bytes.data() + filled, bytes.size() - filled, path);
        if (got == 0)
            break;
        filled += got;
    }
    bytes.resize(filled);
    return bytes;
}

FileChunks::FileChunks(const QString &path)
    : path_(path)
    , file_(open_for_reading(path))
    , buffer_(kChunkSize)
{
}

std::string_view FileChunks::next()
{
    return {buffer_.data(), read_some(file_.fd(), buffer_.data(), buffer_.size(), path_)};
}

void FileChunks::restart()
{
    if (::lseek(file_.fd(), 0, SEEK_SET) != 0)
        fail_system(Error::Kind::ReadFailed, path_, errno);
}

void save_atomically(const QString &path, std::string_view bytes)
{
    save_atomically(path, [bytes](const WritePiece &write) { write(bytes); });
}

void save_atomically(const QString &path, const std::function<void(const WritePiece &)> &produce)
{
    // Plain POSIX calls throughout: every write, the sync and the close are checked, so that
    // a short write (a full disk, a file size limit) can never be renamed over the old file.
    const QString target = final_target(path);
    const QByteArray targetName = QFile::encodeName(target);

    struct stat existing {};
    const bool exists = ::stat(targetName.constData(), &existing) == 0;
    if (!exists && errno != ENOENT)
        fail_write_errno(path, errno);
    if (exists && S_ISDIR(existing.st_mode))
        fail(Error::Kind::WriteTargetIsFolder, path);
    if (exists && !S_ISREG(existing.st_mode))
        fail(Error::Kind::WriteTargetNotRegular, path);

    const QFileInfo targetInfo(target);
    const QByteArray folder = QFile::encodeName(targetInfo.absolutePath());
    TemporaryFile temp;
    temp.name = folder + "/." + QFile::encodeName(targetInfo.fileName()) + ".XXXXXX";
    temp.fd = ::mkostemp(temp.name.data(), O_CLOEXEC); // created readable and writable by its owner only
    if (temp.fd < 0) {
        const int error = errno;
        temp.name.clear(); // nothing was created
        fail_write_errno(path, error);
    }

    // The new file takes the old one's owner where the process may give it away (as root),
    // and exactly the old permission bits; a new file stays owner-only.
    mode_t mode = S_IRUSR | S_IWUSR;
    if (exists) {
        struct stat created {};
        if (::fstat(temp.fd, &created) == 0 && (created.st_uid != existing.st_uid || created.st_gid != existing.st_gid)) {
            // Refused to an ordinary user, whose new file is then simply the user's own.
            [[maybe_unused]] const int owned = ::fchown(temp.fd, existing.st_uid, existing.st_gid);
        }
        mode = existing.st_mode & 07777;
    }
    if (::fchmod(temp.fd, mode) != 0)
        fail_write_errno(path, errno);

    produce([&](std::string_view piece) {
        if (const int error = write_all(temp.fd, piece))
            fail_write_errno(path, error);
    });
    if (::fsync(temp.fd) != 0)
        fail_write_errno(path, errno);
    const int closed = ::close(temp.fd);
    temp.fd = -1;
    if (closed != 0)
        fail_write_errno(path, errno);

    if (::rename(temp.name.constData(), targetName.constData()) != 0)
        fail_write_errno(path, errno);
    temp.renamed = true;
    sync_folder(path, folder);
}

} // namespace quillock
