#include "store/atomic_file.h"

#include "store/error.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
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

// Creates a missing file empty with owner-only permissions, so that the temporary file
// QSaveFile renames over it inherits them. Returns whether this call created it.
bool create_private_if_missing(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    if (errno != EEXIST)
        fail_write(path, std::strerror(errno));
    return false;
}

void sync_folder_of(const QString &path)
{
    const QString folder = QFileInfo(QFileInfo(path).canonicalFilePath()).absolutePath();
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        fail_write(path, std::string("cannot open its folder to sync it: ") + std::strerror(errno));
    const int rc = ::fsync(fd);
    const int savedErrno = errno;
    ::close(fd);
    if (rc != 0)
        fail_write(path, std::string("cannot sync its folder: ") + std::strerror(savedErrno));
}

} // namespace

std::string read_whole_file(const QString &path)
{
    QFileInfo info(path);
    if (!info.exists())
        throw Error(display_name(path) + ": file not found");
    if (info.isDir())
        throw Error(display_name(path) + ": is a folder, not a file");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(display_name(path) + ": cannot be read: " + file.errorString().toStdString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Error(display_name(path) + ": cannot be read: " + file.errorString().toStdString());
    return bytes.toStdString();
}

void save_atomically(const QString &path, std::string_view bytes)
{
    if (QFileInfo(path).isDir())
        fail_write(path, "it is a folder");
    const bool created = create_private_if_missing(path);
    QSaveFile file(path);
    QString failure;
    if (!file.open(QIODevice::WriteOnly))
        failure = file.errorString();
    else if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()) || !file.commit())
        failure = file.errorString();
    if (!failure.isNull()) {
        file.cancelWriting();
        if (created)
            QFile::remove(path); // the empty placeholder this call made; no content is lost
        fail_write(path, failure.toStdString());
    }
    sync_folder_of(path);
}

} // namespace quillock
