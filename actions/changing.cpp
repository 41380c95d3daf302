// Changing and deleting a looked-up record. A changed record moves to the end of the store.

#include "actions/durability_warning.h"
#include "actions/locked_lookup.h"
#include "store/error.h"
#include "store/records/masking.h"
#include "store/store_file.h"
#include "window/app.h"
#include "window/texts.h"
#include "window/window_faults.h"

#include <QElapsedTimer>
#include <QLineEdit>

namespace quillock {

using texts::qs;

namespace {

constexpr int kElapsedDecimals = 15;

} // namespace

void APP::modify_data()
{
    QElapsedTimer clock; // monotonic: a change of the system clock cannot make it negative
    clock.start();
    // The lookup locks the store and reads it once: the record it finds is the one the
    // rewrite leaves out, from the same reading.
    LockedLookup locked(files());
    const LookupResult lookup = search_data(locked.finder());
    const QString newName = username->text();
    const QString newSecret = password->text();
    const QString newRemark = inf->text();
    try {
        // The scratch file keeps the record as it was before the change; it is read back, so
        // that the change goes ahead only once that copy is known to be there.
        const QString scratchPath = scratch_path();
        write_scratch(files(), lookup.record, scratchPath);
        read_scratch(files(), scratchPath);

        Record changed = lookup.record; // members keep their positions; empty boxes change nothing
        if (!newName.isEmpty())
            changed.set(member::username, JsonValue::string(newName.toStdString()));
        if (!newSecret.isEmpty()) {
            const MaskedPassword masked = encrypt(newSecret.toStdString());
            changed.set(member::password, JsonValue::number(masked.masked.toDecimal()));
            changed.set(member::keys, JsonValue::number(masked.pad.toDecimal()));
        }
        if (!newRemark.isEmpty())
            changed.set(member::inf, JsonValue::string(newRemark.toStdString()));
        log(qs(texts::kModified));

        // With nothing found there is no record to change. Removing the first record equal
        // to the placeholder would change a hand-edited record that merely looks like it.
        if (!lookup.found)
            throw window_fault(WindowFault::NothingChanged);
        const std::optional<Error> unsynced = locked.change->commit(&changed);
        const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        log(qs(texts::kStoredIn) + QString::number(seconds, 'f', kElapsedDecimals) + qs(texts::kSeconds));
        if (unsynced)
            log(QStringLiteral("\n")); // the line above ends without a line break of its own
        warn_if_not_durable(*this, unsynced);
    } catch (const std::exception &failure) {
        locked.change.reset(); // nothing changed; no other change waits while the box is up
        reportFailure(failure);
    }
}

void APP::de_data()
{
    LockedLookup locked(files());
    const LookupResult lookup = search_data(locked.finder());
    if (lookup.failureTold)
        return; // the lookup has told why, and nothing was deleted
    if (!lookup.found)
        throw window_fault(WindowFault::NothingDeleted);
    const std::optional<Error> unsynced = locked.change->commit(nullptr);
    log(qs(texts::kDeleted));
    warn_if_not_durable(*this, unsynced);
}

} // namespace quillock
