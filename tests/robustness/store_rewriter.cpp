// Rewrites a store again and again, alternating between two texts, until it is killed.
//
//   store_rewriter <store> <file with text A> <file with text B>
//
// Each text is read as a store and written with write_store, first B, then A, then B ...
// On standard output it marks its progress with single bytes, each written straight to
// the descriptor so that a kill loses none: "r" once both texts are read, "b" before and
// "e" after every rewrite. A kill that leaves "b" last landed inside a rewrite.

#include "store/error.h"
#include "store/store_file.h"

#include <QString>

#include <cerrno>
#include <csignal>
#include <iostream>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// Enough to outlast any kill the test sends; the loop ends on its own if none comes.
constexpr long kMaxRewrites = 200'000;

void mark(char c)
{
    while (::write(STDOUT_FILENO, &c, 1) < 0 && errno == EINTR) {
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::cerr << "usage: store_rewriter <store> <text A> <text B>\n";
        return 2;
    }
    ::prctl(PR_SET_PDEATHSIG, SIGKILL); // never outlive the test that started it
    try {
        const QString store = QString::fromLocal8Bit(argv[1]);
        const quillock::JsonArray texts[2] = {quillock::read_store(QString::fromLocal8Bit(argv[2])),
                                              quillock::read_store(QString::fromLocal8Bit(argv[3]))};
        mark('r');
        for (long i = 0; i < kMaxRewrites; ++i) {
            mark('b');
            quillock::write_store(texts[(i + 1) % 2], store);
            mark('e');
        }
    } catch (const quillock::Error &e) {
        std::cerr << "store_rewriter: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
