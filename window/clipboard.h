#pragma once

#include <QString>

namespace quillock {

// Replaces the system clipboard's content with the text.
void put_on_clipboard(const QString &text);

// The same for a password, marked as secret in each desktop's standard way, so that
// clipboard history managers do not keep it. Pasting still gives the text.
void put_secret_on_clipboard(const QString &text);

} // namespace quillock
