#include "store/platform.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <pthread.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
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

namespace quillock::platform {

LockAttempt try_lock_exclusive(int fd)
{
    // flock rather than fcntl: its exclusive lock works on a descriptor opened for reading
    // (a store may be read-only to its owner and still be replaced), and it belongs to the
    // open file rather than to the process, so two opens in one process exclude each other too.
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return LockAttempt::Locked;
        if (errno == EINTR)
            continue;
        if (errno == EWOULDBLOCK)
            return LockAttempt::Busy;
        return LockAttempt::Unavailable; // ENOLCK, EOPNOTSUPP, or EBADF where locks need write access
    }
}

bool is_file_at(int fd, const char *path)
{
    struct stat opened { };
    struct stat named { };
    return ::fstat(fd, &opened) == 0 && ::stat(path, &named) == 0 && opened.st_dev == named.st_dev
        && opened.st_ino == named.st_ino;
}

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

} // namespace quillock::platform
