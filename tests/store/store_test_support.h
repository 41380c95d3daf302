#pragma once

// Small helpers shared by the store tests.

#include "store/error.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>
#include <string_view>

namespace quillock::testing {

// The bytes of a "…" literal as the std::string the store works with.
inline std::string utf8(std::u8string_view text)
{
    return std::string(reinterpret_cast<const char *>(text.data()), text.size());
}

inline QByteArray bytes(std::string_view text) { return QByteArray(text.data(), static_cast<qsizetype>(text.size())); }

inline std::string str(const QByteArray &bytes) { return bytes.toStdString(); }

// The message of the quillock::Error that `action` throws, or nothing when it returns normally.
// Any other exception escapes and fails the test.
template <class Action>
std::optional<QString> errorOf(Action &&action)
{
    try {
        action();
    } catch (const Error &e) {
        return QString::fromUtf8(e.what());
    }
    return std::nullopt;
}

} // namespace quillock::testing
