// Once the program has made itself undumpable, another process of the same ordinary user
// can neither read its environment (/proc/PID/environ) nor attach to it with ptrace, so
// no password it holds can be read from outside. Both are tried from outside: a child
// process, as an ordinary user (nobody, when the test runs as root), first while it is as
// open as any freshly started program of that user (which shows the probe can succeed),
// then after it has called make_undumpable; each time a second process of the same user
// probes it.

#include "store/files/platform.h"

#include <QFile>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

// A build with AddressSanitizer stays dumpable on purpose: its leak checker attaches to
// the process at exit.
#if defined(__SANITIZE_ADDRESS__)
#define ADDRESS_SANITIZER_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ADDRESS_SANITIZER_BUILD 1
#endif
#endif

namespace {

struct User {
    uid_t uid;
    gid_t gid;
};

// The ordinary user both processes run as: this one, or nobody when this is root.
bool ordinaryUser(User *user)
{
    if (::geteuid() != 0) {
        *user = {::geteuid(), ::getegid()};
        return true;
    }
    const passwd *nobody = ::getpwnam("nobody");
    if (!nobody)
        return false;
    *user = {nobody->pw_uid, nobody->pw_gid};
    return true;
}

// In a child: becomes `user`, or ends.
void become(const User &user)
{
    if (::geteuid() != 0)
        return;
    if (::setgroups(0, nullptr) != 0 || ::setgid(user.gid) != 0 || ::setuid(user.uid) != 0)
        ::_exit(100);
}

// What a process of `user` can do to `target`.
struct Reach {
    bool readsEnviron = false;
    bool attaches = false;
};

Reach probe(pid_t target, const User &user)
{
    const pid_t prober = ::fork();
    if (prober == 0) {
        become(user);
        int reached = 0;
        const QByteArray environ = "/proc/" + QByteArray::number(target) + "/environ";
        const int fd = ::open(environ.constData(), O_RDONLY | O_CLOEXEC);
        char byte = 0;
        if (fd >= 0 && ::read(fd, &byte, 1) == 1)
            reached |= 1;
        if (fd >= 0)
            ::close(fd);
        // Attached without stopping it; the attachment ends when this process does.
        if (::ptrace(PTRACE_SEIZE, target, nullptr, nullptr) == 0)
            reached |= 2;
        ::_exit(reached);
    }
    int status = 0;
    if (prober < 0 || ::waitpid(prober, &status, 0) != prober || !WIFEXITED(status) || WEXITSTATUS(status) > 3)
        qFatal("the probing process failed");
    return {(WEXITSTATUS(status) & 1) != 0, (WEXITSTATUS(status) & 2) != 0};
}

// Whether the kernel lets an ordinary process attach to a process that allows any tracer
// (Yama's ptrace scope 0 or 1; 2 and 3 keep attaching to administrators or nobody at all).
bool attachingAllowed()
{
    QFile scope(QStringLiteral("/proc/sys/kernel/yama/ptrace_scope"));
    if (!scope.open(QIODevice::ReadOnly))
        return true; // no Yama
    return scope.readAll().trimmed().toInt() <= 1;
}

} // namespace

class TestUndumpable : public QObject {
    Q_OBJECT

private slots:
    void otherProcessesOfTheUserCannotLookInside();
};

void TestUndumpable::otherProcessesOfTheUserCannotLookInside()
{
#ifdef ADDRESS_SANITIZER_BUILD
    QSKIP("a build with AddressSanitizer stays dumpable, so that its leak checker can attach");
#endif
    User user{};
    if (!ordinaryUser(&user))
        QSKIP("running as root with no user nobody: only the kernel can keep one ordinary user's processes out of "
              "each other, and there is no ordinary user to try it with");

    int ready[2];
    int go[2];
    QVERIFY(::pipe2(ready, O_CLOEXEC) == 0 && ::pipe2(go, O_CLOEXEC) == 0);
    const pid_t target = ::fork();
    if (target == 0) {
        ::close(ready[0]);
        ::close(go[1]);
        become(user);
        // As open as a program of this user that has just started (changing user made it
        // undumpable already), and open to any tracer where Yama would allow only parents.
        ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
        ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
        char byte = 'a';
        if (::write(ready[1], &byte, 1) != 1 || ::read(go[0], &byte, 1) != 1)
            ::_exit(1);
        quillock::platform::make_undumpable();
        byte = 'b';
        if (::write(ready[1], &byte, 1) != 1)
            ::_exit(1);
        [[maybe_unused]] const ssize_t closed = ::read(go[0], &byte, 1); // until the test closes its end
        ::_exit(0);
    }
    QVERIFY(target > 0);
    ::close(ready[1]);
    ::close(go[0]);
    char byte = 0;
    QCOMPARE(::read(ready[0], &byte, 1), ssize_t(1));

    const Reach before = probe(target, user);
    QVERIFY2(before.readsEnviron, "the probe cannot read the environment even of a dumpable process");
    const bool attaching = attachingAllowed();
    QCOMPARE(before.attaches, attaching);

    QCOMPARE(::write(go[1], &byte, 1), ssize_t(1));
    QCOMPARE(::read(ready[0], &byte, 1), ssize_t(1));
    const Reach after = probe(target, user);

    ::close(go[1]);
    ::close(ready[0]);
    int status = 0;
    QCOMPARE(::waitpid(target, &status, 0), target);
    QVERIFY(!after.readsEnviron);
    QVERIFY(!after.attaches);
    if (!attaching)
        qInfo("this kernel lets no ordinary process attach to another: only the environment was probed");
}

QTEST_GUILESS_MAIN(TestUndumpable)
#include "tst_undumpable.moc"
