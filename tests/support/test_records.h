#pragma once

// The records the tests of the actions share: four users and a second record of alice's,
// each with a known password, masked afresh when the test program starts.

#include "store/records/masking.h"
#include "store/records/record.h"

#include <QString>

namespace quillock::testing {

// A record as the adding action stores it, with a freshly masked password.
inline Record maskedRecord(const QString &name, const QString &secret, const QString &remark)
{
    const MaskedPassword masked = encrypt(secret.toStdString());
    return make_record(masked.pad, name.toStdString(), masked.masked, remark.toStdString());
}

inline const QString kBobSecret = QStringLiteral("Bob.pass22");

inline const Record kAlice
    = maskedRecord(QStringLiteral("alice"), QStringLiteral("Alice.pass1"), QStringLiteral("mail"));
inline const Record kBob = maskedRecord(QStringLiteral("bob"), kBobSecret, QStringLiteral("bank"));
inline const Record kCarol
    = maskedRecord(QStringLiteral("carol"), QStringLiteral("Carol.pass333"), QStringLiteral("forum"));
inline const Record kDave
    = maskedRecord(QStringLiteral("dave"), QStringLiteral("Dave.pass4444"), QStringLiteral("shop"));
// Another record of alice's, with its own password and remark.
inline const Record kAliceWork
    = maskedRecord(QStringLiteral("alice"), QStringLiteral("Alice.work5"), QStringLiteral("work"));

} // namespace quillock::testing
