#pragma once

// Store texts written byte for byte in the store's own text form, and what a rewrite may
// leave behind, for the robustness tests.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <initializer_list>

namespace quillock::testing {

// The whole file in one write; false when it could not be written whole.
inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The whole file, or a text no store holds when it cannot be opened.
inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<cannot open>");
}

// An ASCII text as a JSON string token (no character of it needs escaping).
inline QByteArray jsonString(const QByteArray &ascii) { return '"' + ascii + '"'; }

// One record as the program writes it; each argument is already a JSON value's text.
inline QByteArray recordText(const QByteArray &keys, const QByteArray &username, const QByteArray &password,
                             const QByteArray &inf)
{
    return "{\"keys\": " + keys + ", \"username\": " + username + ", \"password\": " + password + ", \"inf\": " + inf
        + '}';
}

// Element texts joined as the store separates them; empty parts are left out.
inline QByteArray joinElements(std::initializer_list<QByteArray> parts)
{
    QByteArray joined;
    for (const QByteArray &part : parts) {
        if (part.isEmpty())
            continue;
        if (!joined.isEmpty())
            joined += ", ";
        joined += part;
    }
    return joined;
}

inline QByteArray storeText(std::initializer_list<QByteArray> parts) { return '[' + joinElements(parts) + ']'; }

// `count` records named user<first> onwards, of plausible size (19-digit pads and masked
// values), joined as store elements; the same for the same seed.
inline QByteArray generatedRecords(int count, int first, std::uint64_t seed)
{
    std::uint64_t state = seed;
    const auto digits = [&state] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return QByteArray::number(static_cast<qulonglong>(state % 9000000000000000000ULL + 1000000000000000000ULL));
    };
    QByteArray out;
    out.reserve(qsizetype(count) * 100);
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            out += ", ";
        const QByteArray n = QByteArray::number(first + i);
        out += recordText(digits(), jsonString("user" + n.rightJustified(7, '0')), digits(), jsonString("remark " + n));
    }
    return out;
}

// The temporary files a rewrite of the store creates beside it; none may outlive it.
inline QStringList leftoverTemporaries(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral(".kernwl.ini.*")}, QDir::Files | QDir::Hidden | QDir::System);
}

// Where two byte strings first differ, for failure messages that would otherwise print
// megabytes.
inline QString describeDifference(const QByteArray &actual, const QByteArray &expected)
{
    const qsizetype common = std::min(actual.size(), expected.size());
    qsizetype at = 0;
    while (at < common && actual[at] == expected[at])
        ++at;
    const auto excerpt = [at](const QByteArray &bytes) {
        return QString::fromLatin1(bytes.mid(std::max<qsizetype>(0, at - 40), 120).toPercentEncoding(" \"{}[]:,-.!/"));
    };
    return QStringLiteral("sizes %1 and %2, first difference at byte %3:\n  actual:   %4\n  expected: %5")
        .arg(actual.size())
        .arg(expected.size())
        .arg(at)
        .arg(excerpt(actual), excerpt(expected));
}

} // namespace quillock::testing
