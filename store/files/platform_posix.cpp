#include "store/files/platform.h"

#include "store/files/file_system.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <pthread.h>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#ifdef __linux__
#include <sys/prctl.h>
#endif

// LeakSanitizer checks for leaks at exit from a helper that attaches to the process with
// ptrace, which a process that is not dumpable refuses: sanitizer builds stay dumpable.
#if defined(__SANITIZE_ADDRESS__)
#define QUILLOCK_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILLOCK_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef QUILLOCK_ADDRESS_SANITIZER
#define QUILLOCK_ADDRESS_SANITIZER 0
#endif

namespace quillock {

namespace {

// Each call made once, as the system makes it; the FileSystem makes it again when a signal
// interrupted it.
class PosixFileSystem final : public FileSystem {
protected:
    int doOpen(const char *path, int flags, mode_t mode) override { return ::open(path, flags, mode); }
    ssize_t doRead(int fd, char *buffer, std::size_t size) override { return ::read(fd, buffer, size); }
    ssize_t doReadAt(int fd, char *buffer, std::size_t size, off_t offset) override
    {
        return ::pread(fd, buffer, size, offset);
    }
    ssize_t doWrite(int fd, const char *bytes, std::size_t size) override { return ::write(fd, bytes, size); }
    int doRewind(int fd) override { return ::lseek(fd, 0, SEEK_SET) == 0 ? 0 : -1; }
    int doSync(int fd) override { return ::fsync(fd); }
    int doClose(int fd) override { return ::close(fd); }
    int doStat(const char *path, struct stat &info) override { return ::stat(path, &info); }
    int doLstat(const char *path, struct stat &info) override { return ::lstat(path, &info); }
    int doFstat(int fd, struct stat &info) override { return ::fstat(fd, &info); }
    int doChmod(int fd, mode_t mode) override { return ::fchmod(fd, mode); }
    int doChown(int fd, uid_t owner, gid_t group) override { return ::fchown(fd, owner, group); }

    int doReadLink(const char *path, std::string &target) override
    {
        std::vector<char> buffer(PATH_MAX);
        for (;;) {
            const ssize_t length = ::readlink(path, buffer.data(), buffer.size());
            if (length < 0)
                return -1;
            if (static_cast<std::size_t>(length) < buffer.size()) {
                target.assign(buffer.data(), static_cast<std::size_t>(length));
                return 0;
            }
            buffer.resize(buffer.size() * 2); // it may have been cut short
        }
    }

    int doRename(const char *from, const char *to) override { return ::rename(from, to); }

    int doList(const char *folder, std::vector<std::string> &names) override
    {
        DIR *opened = ::opendir(folder);
        if (!opened)
            return -1;
        errno = 0;
        while (const dirent *entry = ::readdir(opened)) {
            const std::string_view name = entry->d_name;
            if (name != "." && name != "..")
                names.emplace_back(name);
            errno = 0;
        }
        const int error = errno; // readdir's, when it failed rather than ended
        ::closedir(opened);
        errno = error;
        return error == 0 ? 0 : -1;
    }

    int doRemove(const char *path) override { return ::unlink(path); }

    // flock rather than fcntl: its exclusive lock works on a descriptor opened for reading
    // (a store may be read-only to its owner and still be replaced), and it belongs to the
    // open file rather than to the process, so two opens in one process exclude each other too.
    int doLockExclusive(int fd) override { return ::flock(fd, LOCK_EX | LOCK_NB); }
};

} // namespace

FileSystem &system_file_system()
{
    static PosixFileSystem posix;
    return posix;
}

} // namespace quillock

namespace quillock::platform {

namespace {

constexpr std::array kTerminatingSignals = {SIGTERM, SIGINT, SIGHUP};

// What the handler reads. The path is written only while no handler of ours is installed
// or while `g_pathReady` is false, so that a handler never sees half a path.
char g_path[PATH_MAX];
volatile std::sig_atomic_t g_pathReady = 0;
std::array<struct sigaction, kTerminatingSignals.size()> g_previous{};
std::array<bool, kTerminatingSignals.size()> g_installed{};
std::atomic<bool> g_active = false;

extern "C" void remove_and_end(int signal)
{
    if (g_pathReady)
        ::unlink(g_path);
    // SA_RESETHAND has put back the default action, and SA_NODEFER lets the signal through
    // at once: raised again, it ends the process as it would have without this handler.
    ::raise(signal);
}

} // namespace

RemovedOnTermination::RemovedOnTermination(const char *path)
{
    const std::size_t length = std::strlen(path);
    if (length >= sizeof g_path || g_active.exchange(true))
        return; // too long to keep, or another one is active: the signals stay as they are
    installed_ = true;
    std::memcpy(g_path, path, length + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    g_pathReady = 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);

    struct sigaction handler { };
    handler.sa_handler = remove_and_end;
    sigemptyset(&handler.sa_mask);
    handler.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (std::size_t i = 0; i < kTerminatingSignals.size(); ++i) {
        g_installed[i] = false;
        struct sigaction current { };
        // Only a signal that would end the process anyway gets the handler: one that is
        // ignored (as nohup ignores SIGHUP) or handled elsewhere keeps its behaviour.
        if (::sigaction(kTerminatingSignals[i], nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) != 0
            || current.sa_handler != SIG_DFL)
            continue;
        g_installed[i] = ::sigaction(kTerminatingSignals[i], &handler, &g_previous[i]) == 0;
    }
}

RemovedOnTermination::~RemovedOnTermination()
{
    if (!installed_)
        return;
    g_pathReady = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    for (std::size_t i = 0; i < kTerminatingSignals.size(); ++i) {
        if (!g_installed[i])
            continue;
        // A handler that already ran has reset the action itself; putting back the default
        // then is the same.
        ::sigaction(kTerminatingSignals[i], &g_previous[i], nullptr);
        g_installed[i] = false;
    }
    g_active = false;
}

void make_undumpable()
{
    // No core file at all, then no dumping or attaching even where the system would
    // otherwise write one for a process that is not dumpable.
    const struct rlimit none {
    };
    ::setrlimit(RLIMIT_CORE, &none);
#if defined(__linux__) && !QUILLOCK_ADDRESS_SANITIZER
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
}

void block_signals_in_this_thread()
{
    sigset_t all;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, nullptr);
}

namespace {

// The last few buffers given back, kept for the next ones asked for: a lookup in parts
// takes a buffer for nearly every part, and fresh pages cost their mapping and clearing,
// and their unmapping a stop of the other processors to forget them (a tenth of a lookup's
// time, all told). No more than kMostBytes are kept.
class KeptBuffers {
public:
    static constexpr std::size_t kMostBytes = 2 * 1024 * 1024;

    // A kept buffer of exactly `size` bytes, or nullptr.
    char *take(std::size_t size)
    {
        std::lock_guard lock(mutex_);
        for (std::size_t i = 0; i < count_; ++i) {
            if (kept_[i].size == size) {
                char *const pages = kept_[i].pages;
                kept_[i] = kept_[--count_];
                bytes_ -= size;
                return pages;
            }
        }
        return nullptr;
    }
    // Whether the buffer is kept; if not, it is the caller's to give back.
    bool keep(char *pages, std::size_t size)
    {
        std::lock_guard lock(mutex_);
        if (count_ == kept_.size() || size > kMostBytes - bytes_)
            return false;
        kept_[count_++] = {pages, size};
        bytes_ += size;
        return true;
    }

private:
    struct Buffer {
        char *pages;
        std::size_t size;
    };
    std::mutex mutex_;
    std::array<Buffer, 16> kept_{};
    std::size_t count_ = 0;
    std::size_t bytes_ = 0;
};

// Never destroyed: a buffer may be given back while the process ends.
KeptBuffers &kept_buffers()
{
    static KeptBuffers *const kept = new KeptBuffers;
    return *kept;
}

} // namespace

void PageBufferDeleter::operator()(char *pages) const
{
    if (pages != nullptr && !kept_buffers().keep(pages, size_))
        ::munmap(pages, size_);
}

PageBuffer allocate_pages(std::size_t size)
{
    if (char *const kept = kept_buffers().take(size))
        return PageBuffer(kept, PageBufferDeleter(size));
    void *pages = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (pages == MAP_FAILED)
        throw std::bad_alloc();
    return PageBuffer(static_cast<char *>(pages), PageBufferDeleter(size));
}

} // namespace quillock::platform
