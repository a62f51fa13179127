/*
 * Stores the wanted role as a dynamic property on the widget and lets an accessibility factory,
 * installed on the first call, build the widget's interface from it.
 */
#include "gui/accessible_role.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace shell {
namespace {
constexpr char roleProperty[] = "korvaneAccessibleRole";

QAccessibleInterface* roleFactory(const QString&, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    const QVariant role = object->property(roleProperty);
    // Returning null leaves a widget without the property to the other factories and Qt's
    // defaults.
    if (!role.isValid())
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(object),
                                 static_cast<QAccessible::Role>(role.toInt()));
}
} // namespace

void setAccessibleRole(QWidget* widget, QAccessible::Role role)
{
    static const bool installed = [] {
        QAccessible::installFactory(roleFactory);
        return true;
    }();
    Q_UNUSED(installed);
    widget->setProperty(roleProperty, int(role));
}

} // namespace shell
