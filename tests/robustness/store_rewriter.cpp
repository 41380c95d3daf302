// Changes a store from outside the test process, the way another copy of the program would.
//
//   store_rewriter <store> <file with text A> <file with text B>
//     Rewrites the store again and again with write_store, first with text B, then A,
//     then B ..., until it is killed. "r" once both texts are read, "b" before and "e"
//     after every rewrite; a kill that leaves "b" last landed inside a rewrite.
//   store_rewriter append <store> <count> <name>
//     Prints "r", waits for one byte on standard input (so that several can be started
//     together), then appends <count> records, named <name>0, <name>1 ..., one
//     append_record each; "e" when done.
//   store_rewriter change <store> <remark> <username>...
//     As "append", but changes the records of those usernames one after the other, as the
//     change action does: each taken out of the very reading its new text is written from,
//     and put back at the end with the remark <remark>.
//   store_rewriter hold <store> <milliseconds> [<replacement file>]
//     Locks the store with flock as another writer would, prints "l", waits, then (when
//     given) replaces the store with the replacement's bytes while still holding the lock,
//     and ends, which releases it. A negative wait holds it until killed.
//
// Every mark is written straight to the descriptor, so that a kill loses none. Exit status
// 1 and the error on standard error when a store operation fails.

#include "store/error.h"
#include "store/files/atomic_file.h"
#include "store/records/masking.h"
#include "store/records/record.h"
#include "store/store_file.h"

#include <QString>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <optional>
#include <string>
#include <sys/file.h>
#include <sys/prctl.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Enough to outlast any kill the test sends; the loop ends on its own if none comes.
constexpr long kMaxRewrites = 200'000;

void mark(char c)
{
    while (::write(STDOUT_FILENO, &c, 1) < 0 && errno == EINTR) {
    }
}

QString argument(const char *text) { return QString::fromLocal8Bit(text); }

int alternate(const QString &store, const QString &fileA, const QString &fileB)
{
    const quillock::JsonArray texts[2] = {quillock::read_store(quillock::system_file_system(), fileA),
                                          quillock::read_store(quillock::system_file_system(), fileB)};
    mark('r');
    for (long i = 0; i < kMaxRewrites; ++i) {
        mark('b');
        quillock::write_store(quillock::system_file_system(), texts[(i + 1) % 2], store);
        mark('e');
    }
    return 0;
}

int append(const QString &store, int count, const std::string &name)
{
    mark('r');
    char go = 0;
    if (::read(STDIN_FILENO, &go, 1) != 1)
        return 2;
    for (int i = 0; i < count; ++i) {
        const quillock::MaskedPassword masked = quillock::encrypt("password " + std::to_string(i));
        quillock::append_record(quillock::system_file_system(),
                                quillock::make_record(masked.pad, name + std::to_string(i), masked.masked, "remark"),
                                store);
    }
    mark('e');
    return 0;
}

int change(const QString &store, const std::string &remark, const std::vector<std::string> &usernames)
{
    mark('r');
    char go = 0;
    if (::read(STDIN_FILENO, &go, 1) != 1)
        return 2;
    for (const std::string &username : usernames) {
        quillock::StoreChange change(quillock::system_file_system(), store, quillock::member::username, username,
                                     [&](const quillock::Record &record) {
                                         return quillock::member_text_equals(record, quillock::member::username,
                                                                             username);
                                     });
        std::optional<quillock::Record> record = change.takeRecord();
        if (!record) {
            std::cerr << "store_rewriter: no record of " << username << " in " << store.toStdString() << '\n';
            return 1;
        }
        record->set(quillock::member::inf, quillock::JsonValue::string(remark));
        change.commit(&*record);
    }
    mark('e');
    return 0;
}

int hold(const char *store, long milliseconds, const char *replacement)
{
    const int fd = ::open(store, O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) {
        std::cerr << "store_rewriter: cannot lock " << store << ": " << std::strerror(errno) << '\n';
        return 1;
    }
    mark('l');
    if (milliseconds < 0) {
        for (;;)
            ::pause();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    if (replacement)
        quillock::save_atomically(quillock::system_file_system(), argument(store),
                                  quillock::read_whole_file(quillock::system_file_system(), argument(replacement)));
    return 0; // the lock goes with the process
}

} // namespace

int main(int argc, char **argv)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL); // never outlive the test that started it
    // As in a program started from a desktop, whatever the test runner ignores.
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        std::signal(signal, SIG_DFL);
    const std::string mode = argc > 1 ? argv[1] : "";
    try {
        if (mode == "append" && argc == 5)
            return append(argument(argv[2]), std::atoi(argv[3]), argv[4]);
        if (mode == "change" && argc >= 4)
            return change(argument(argv[2]), argv[3], std::vector<std::string>(argv + 4, argv + argc));
        if (mode == "hold" && (argc == 4 || argc == 5))
            return hold(argv[2], std::atol(argv[3]), argc == 5 ? argv[4] : nullptr);
        if (argc == 4)
            return alternate(argument(argv[1]), argument(argv[2]), argument(argv[3]));
    } catch (const quillock::Error &e) {
        std::cerr << "store_rewriter: " << e.what() << '\n';
        return 1;
    }
    std::cerr << "usage: store_rewriter <store> <text A> <text B>\n"
                 "       store_rewriter append <store> <count> <name>\n"
                 "       store_rewriter change <store> <remark> <username>...\n"
                 "       store_rewriter hold <store> <milliseconds> [<replacement>]\n";
    return 2;
}
