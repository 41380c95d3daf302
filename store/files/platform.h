#pragma once

// The operating-system services the store needs beyond its file calls (which go through
// the FileSystem of file_system.h): removing a temporary file when a terminating signal
// arrives, and keeping the process's memory out of core files. One implementation per
// operating system sits behind this header and that one (platform_posix.cpp for Linux and
// other POSIX systems).

#include <cstddef>
#include <memory>

namespace quillock::platform {

// While one of these exists, SIGTERM, SIGINT or SIGHUP (a logout, ctrl+c, a closed
// terminal) first removes the file `path` and then ends the process as the signal would
// have. A signal that the process ignores or handles itself is left as it is. Only one may
// exist at a time; the previous behaviour of the signals comes back when it goes.
class RemovedOnTermination {
public:
    explicit RemovedOnTermination(const char *path);
    ~RemovedOnTermination();
    RemovedOnTermination(const RemovedOnTermination &) = delete;
    RemovedOnTermination &operator=(const RemovedOnTermination &) = delete;

private:
    bool installed_ = false;
};

// Keeps the asynchronous signals (a terminating one above all) away from the calling
// thread, so that they reach the main thread. For the threads the store starts to help it.
void block_signals_in_this_thread();

// Keeps the process from writing core files and other processes of the same user from
// attaching to it, so that no password it held can be read from outside. Call it first
// thing in main. In a build with AddressSanitizer the process stays attachable: its leak
// checker attaches to the process at exit and would fail.
void make_undumpable();

// A buffer of pages of its own from the operating system, given back to it when the buffer
// goes, but for the last few (2 MiB at most), which are kept for the next buffers of their
// size. For the pieces a store is read into: the allocator keeps what is freed to hand out
// again, per thread, and the pieces a reading in parts keeps while earlier parts are handed
// over would stay with it after every reading. Throws std::bad_alloc when no memory is left.
class PageBufferDeleter {
public:
    explicit PageBufferDeleter(std::size_t size = 0)
        : size_(size)
    {
    }
    void operator()(char *pages) const;

private:
    std::size_t size_;
};
using PageBuffer = std::unique_ptr<char[], PageBufferDeleter>;
PageBuffer allocate_pages(std::size_t size);

} // namespace quillock::platform
