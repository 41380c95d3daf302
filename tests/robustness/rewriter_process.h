#pragma once

// The store_rewriter helper as another process that changes the store: started, waited for
// at its progress marks, and ended, for the tests that need a second writer.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace quillock::testing {

// Long enough for a loaded machine; a helper that takes longer is stuck.
constexpr int kHelperWaitMilliseconds = 60'000;

class RewriterProcess {
public:
    explicit RewriterProcess(const QStringList &arguments)
    {
        process_.setProgram(QStringLiteral(STORE_REWRITER_PATH));
        process_.setArguments(arguments);
        process_.start();
    }
    ~RewriterProcess()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(kHelperWaitMilliseconds);
        }
    }
    RewriterProcess(const RewriterProcess &) = delete;
    RewriterProcess &operator=(const RewriterProcess &) = delete;

    // Waits until the helper has printed `mark`; false (with the helper's complaint in
    // `problem`) when it ends or stalls first.
    bool waitForMark(char mark)
    {
        for (;;) {
            marks_ += process_.readAllStandardOutput();
            if (marks_.contains(mark))
                return true;
            if (!process_.waitForReadyRead(kHelperWaitMilliseconds)) {
                problem_ = QStringLiteral("no \"%1\" from the helper: %2 %3")
                               .arg(QChar::fromLatin1(mark), process_.errorString(),
                                    QString::fromLocal8Bit(process_.readAllStandardError()));
                return false;
            }
        }
    }

    // Waits for the helper's end; true when it ended by itself with status 0.
    bool finishedWell()
    {
        if (!process_.waitForFinished(kHelperWaitMilliseconds) && process_.state() != QProcess::NotRunning) {
            problem_ = QStringLiteral("the helper did not end");
            return false;
        }
        marks_ += process_.readAllStandardOutput();
        problem_ = QString::fromLocal8Bit(process_.readAllStandardError());
        return process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
    }

    // Written at once: QProcess would otherwise keep them until the next wait on this process.
    bool send(const QByteArray &bytes)
    {
        return process_.write(bytes) == bytes.size() && process_.waitForBytesWritten(kHelperWaitMilliseconds);
    }
    QProcess &process() { return process_; }
    const QByteArray &marks() const { return marks_; }
    const QString &problem() const { return problem_; }

private:
    QProcess process_;
    QByteArray marks_;
    QString problem_;
};

} // namespace quillock::testing
