// Adding: "插入数据" checks the three insert boxes and appends a masked record to the store;
// "删除插入框" empties the boxes.

#include "actions/durability_warning.h"
#include "store/records/masking.h"
#include "store/store_file.h"
#include "window/app.h"
#include "window/message_boxes.h"
#include "window/texts.h"

#include <QLineEdit>

namespace quillock {

using texts::qs;

namespace {

constexpr qsizetype kMinimumPasswordLength = 6; // in code points

// A password must hold at least one of these to be strong enough.
bool in_strength_set(char32_t c)
{
    if ((c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z'))
        return true;
    switch (c) {
    case U',':
    case U'.':
    case U'?':
    case U'*':
    case U'<':
    case U'>':
    case U'!':
    case U':':
    case U'"':
    case U'\uFF01': // full-width exclamation mark
    case U'\uFF1F': // full-width question mark
    case U'\uFF1A': // full-width colon
    case U'\u2018': // left single quotation mark
        return true;
    default:
        return false;
    }
}

bool has_strong_character(const QString &password)
{
    const QList<uint> codePoints = password.toUcs4();
    return std::any_of(codePoints.begin(), codePoints.end(),
                       [](uint c) { return in_strength_set(static_cast<char32_t>(c)); });
}

} // namespace

void APP::insert_all()
{
    const QString name = username->text();
    const QString secret = password->text();
    const QString remark = inf->text();
    // A refusal: its box (where the refusal boxes are this action's road), then its line.
    const auto refuse = [this](const char *title, const char *message, const char *line) {
        if (mayTell(FailureRoad::RefusalBoxes))
            boxes().warning(qs(title), qs(message));
        log(qs(line));
    };

    if (name.isEmpty())
        return refuse(texts::kWarningTitle, texts::kEnterUsername, texts::kEnterUsernameLine);
    if (secret.toUcs4().size() < kMinimumPasswordLength)
        return refuse(texts::kTipTitle, texts::kPasswordTooShort, texts::kPasswordTooShortLine);
    if (remark.isEmpty()) {
        if (mayTell(FailureRoad::RefusalBoxes))
            boxes().question(qs(texts::kAskTitle), qs(texts::kNoRemarkQuestion)); // either answer refuses
        log(qs(texts::kEnterRemarkLine));
        return;
    }
    const bool strong = has_strong_character(secret);
    log(qs(texts::kPasswordState) + qs(strong ? texts::kTrue : texts::kFalse) + QLatin1Char('\n'));
    if (!strong)
        return refuse(texts::kWeakTitle, texts::kPasswordTooWeak, texts::kPasswordTooWeakLine);
    const std::optional<Error> unsynced = encrypt_data(name, secret, remark);
    log(qs(texts::kInserted));
    warn_if_not_durable(*this, unsynced);
}

std::optional<Error> APP::encrypt_data(const QString &name, const QString &secret, const QString &remark)
{
    const MaskedPassword masked = encrypt(secret.toStdString());
    return append_record(files(), make_record(masked.pad, name.toStdString(), masked.masked, remark.toStdString()),
                         store_path());
}

void APP::dele_insert()
{
    username->clear();
    password->clear();
    inf->clear();
    log(qs(texts::kBoxesCleared));
}

} // namespace quillock
