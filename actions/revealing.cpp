// Revealing and copying: a looked-up record's password, username or remark to the
// clipboard, or its password shown in the search box for three seconds.

#include "store/error.h"
#include "store/records/masking.h"
#include "store/store_file.h"
#include "window/app.h"
#include "window/clipboard.h"
#include "window/texts.h"
#include "window/window_faults.h"

#include <QTimer>

namespace quillock {

using texts::qs;

namespace {

constexpr int kRevealMilliseconds = 3000;

// The record found, or none when the lookup failed and has told the user why itself (the
// action then ends quietly). Nothing found ends the action under the guard; the lookup's
// own console lines have told the user why.
const Record *found_record(const LookupResult &lookup)
{
    if (lookup.failureTold)
        return nullptr;
    if (!lookup.found)
        throw window_fault(WindowFault::NothingToCopyOrShow);
    return &lookup.record;
}

// A record that cannot be unmasked was edited by hand; the message names the store and
// the record so that the user can find it.
QString unmasked_password(const Record &record)
{
    try {
        return QString::fromStdString(
            decrypt(number_member(record, member::password), number_member(record, member::keys)));
    } catch (const Error &failure) {
        const std::string *name = text_member(record, member::username);
        throw Error::cannotUnmask(kStoreFileName, name ? *name : std::string(), failure);
    }
}

} // namespace

void APP::copy()
{
    const LookupResult lookup = search_data();
    const Record *record = found_record(lookup);
    if (!record)
        return;
    secretClipboard().put(unmasked_password(*record));
    log(qs(texts::kPasswordCopied));
}

void APP::copy_u() { copyMember(member::username, texts::kUsernameCopied, texts::kCopiedUsernameIs); }

void APP::copy_i() { copyMember(member::inf, texts::kRemarkCopied, texts::kCopiedRemarkIs); }

void APP::copyMember(std::string_view name, const char *confirmation, const char *intro)
{
    const LookupResult lookup = search_data();
    const Record *record = found_record(lookup);
    if (!record)
        return;
    const QString value = QString::fromStdString(member_text(*record, name));
    put_on_clipboard(value);
    log(qs(confirmation));
    log(qs(intro) + value + QStringLiteral("\n\n"));
}

void APP::jmp_show_password()
{
    log(qs(texts::kShowJump));
    // Armed before the lookup, so the box is emptied even when showing fails. Each press
    // has its own timer; none is cancelled. It belongs to this controller, so a timer
    // that would expire after the window has gone does nothing.
    QTimer::singleShot(kRevealMilliseconds, Qt::PreciseTimer, this, &APP::timer_schd);
    show_password();
}

void APP::show_password()
{
    dele_l();
    const LookupResult lookup = search_data(); // the box is empty now: always the selected row
    if (const Record *record = found_record(lookup))
        textentry.set(unmasked_password(*record));
}

void APP::timer_schd() { textentry.set(QString()); }

} // namespace quillock
