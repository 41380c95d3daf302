#pragma once

class QCoreApplication;
class QLocale;

namespace quillock {

// Loads Qt's own translations (Debian's qt6-translations-l10n) for `locale` into the
// application, so that the words the toolkit adds (the message boxes' buttons, the boxes'
// context menus) are in the user's language, as the program's own texts are Chinese
// whatever the locale. A locale Qt has no translation for, or none installed, keeps Qt's
// English. Returns whether a translation was loaded.
bool install_qt_translations(QCoreApplication &application, const QLocale &locale);

} // namespace quillock
