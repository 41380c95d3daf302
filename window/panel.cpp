/*
 * Gives each panel a name and, through an accessibility factory, the role of a grouping.
 */
#include "window/panel.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace quillock {

namespace {

QAccessibleInterface *make_panel_accessible(const QString &className, QObject *object)
{
    // Null leaves other classes to Qt's remaining factories.
    if (className != QLatin1String(Panel::staticMetaObject.className()))
        return nullptr;
    auto *panel = qobject_cast<Panel *>(object);
    return panel ? new QAccessibleWidget(panel, QAccessible::Grouping) : nullptr;
}

} // namespace

Panel::Panel(const QString &name, QWidget *parent)
    : QFrame(parent)
{
    // The static initialiser installs the factory once, with the first panel.
    static const bool installed = (QAccessible::installFactory(make_panel_accessible), true);
    Q_UNUSED(installed);
    setAccessibleName(name);
}

} // namespace quillock
