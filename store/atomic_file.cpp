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

[[noreturn]] void fail_write(const QString &path, const std::string &reason)
{
    throw Error(display_name(path) + ": cannot be written: " + reason);
}

[[noreturn]] void fail_write_errno(const QString &path, int error)
{
    fail_write(path, std::strerror(error));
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
        fail_write(path, std::string("cannot open its folder to sync it: ") + std::strerror(errno));
    const int rc = ::fsync(fd);
    const int savedErrno = errno;
    ::close(fd);
    // Some file systems cannot sync a folder at all (EINVAL); the rename has happened then.
    if (rc != 0 && savedErrno != EINVAL)
        fail_write(path, std::string("cannot sync its folder: ") + std::strerror(savedErrno));
}

[[noreturn]] void fail_read(const QFile &file, const QString &path)
{
    throw Error(display_name(path) + ": cannot be read: " + file.errorString().toStdString());
}

// Opens `file` on `path` for reading, or throws the error a reader of it should see.
void open_for_reading(QFile &file, const QString &path, QIODevice::OpenMode extra = {})
{
    QFileInfo info(path);
    if (!info.exists())
        throw Error(display_name(path) + ": file not found");
    if (info.isDir())
        throw Error(display_name(path) + ": is a folder, not a file");
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly | extra))
        fail_read(file, path);
}

} // namespace

std::string read_whole_file(const QString &path)
{
    QFile file;
    open_for_reading(file, path);
    // Straight into the string that is returned: a large store is not copied again.
    std::string bytes(static_cast<std::size_t>(std::max<qint64>(file.size(), 0)), '\0');
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size())
            bytes.resize(bytes.size() + 4096); // the file grew, or reports no size
        const qint64 got = file.read(bytes.data() + filled, static_cast<qint64>(bytes.size() - filled));
        if (got < 0)
            fail_read(file, path);
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
    return bytes;
}

FileChunks::FileChunks(const QString &path)
    : path_(path)
    , buffer_(kChunkSize)
{
    // Unbuffered: every piece goes from the kernel straight into buffer_.
    open_for_reading(file_, path, QIODevice::Unbuffered);
}

std::string_view FileChunks::next()
{
    const qint64 got = file_.read(buffer_.data(), static_cast<qint64>(buffer_.size()));
    if (got < 0)
        fail_read(file_, path_);
    return {buffer_.data(), static_cast<std::size_t>(got)};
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
        fail_write(path, "it is a folder");
    if (exists && !S_ISREG(existing.st_mode))
        fail_write(path, "it is not a regular file");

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
