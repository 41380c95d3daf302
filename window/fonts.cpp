/*
 * Builds the window's fonts from ordered lists of family names, all ending in the same CJK
 * fallbacks.
 */
#include "window/fonts.h"

#include <QStringList>

namespace quillock::fonts {

namespace {

const QStringList kCjkFallbacks
    = {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("Droid Sans Fallback")};

QFont make(QStringList families, int pointSize, bool bold)
{
    // Qt tries families in order, so the fallbacks must come last to leave the caller's choice
    // first.
    families += kCjkFallbacks;
    QFont font;
    font.setFamilies(families);
    font.setPointSize(pointSize);
    font.setBold(bold);
    return font;
}

} // namespace

QFont heiti(int pointSize, bool bold)
{
    return make({QStringLiteral("黑体"), QStringLiteral("SimHei")}, pointSize, bold);
}

QFont songti(int pointSize, bool bold)
{
    return make({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("Noto Serif CJK SC")}, pointSize,
                bold);
}

QFont monospace(int pointSize, bool bold)
{
    QFont font = make({QStringLiteral("monospace")}, pointSize, bold);
    // The hint steers Qt's matching towards a fixed-width font if no family is found by name.
    font.setStyleHint(QFont::Monospace);
    return font;
}

} // namespace quillock::fonts
