/*
 * Puts a D-Bus virtual object in front of Qt's AT-SPI bridge, on the path where the bridge answers
 * for accessible objects. An activation observer waits for accessibility to be turned on, then
 * install() registers the guard in the bridge's place. From then on requests arrive at
 * handleMessage, which answers one text request for panes and forwards the rest to the bridge.
 * Without KORVANE_ATSPI_GUARD the public function is empty.
 */
#include "gui/atspi_guard.h"

#ifdef KORVANE_ATSPI_GUARD

#include "gui/pane_accessible.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QTimer>

namespace shell {
namespace {

// Where the bridge answers for every accessible object: this path and all below it, on the
// connection it names "a11y".
const QString kObjects = QStringLiteral("/org/a11y/atspi/accessible");
const QString kConnection = QStringLiteral("a11y");

// The coordinate types of AT-SPI: relative to the screen, to the top-level window, or to the
// object's parent.
enum CoordType : uint { Screen = 0, Window = 1, Parent = 2 };

class Guard : public QDBusVirtualObject {
public:
    // The bridge is also the QObject parent, so the guard is deleted with it and does not outlive
    // the object it forwards to.
    explicit Guard(QDBusVirtualObject* bridge) : QDBusVirtualObject(bridge), m_bridge(bridge) {}

    QString introspect(const QString& path) const override { return m_bridge->introspect(path); }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        // The arguments are start, end and coordinate type; a call with another count goes to the
        // bridge, so the indexing in answerRangeExtents stays in range.
        if (message.interface() == QLatin1String("org.a11y.atspi.Text") &&
            message.member() == QLatin1String("GetRangeExtents") &&
            message.arguments().size() == 3) {
            if (PaneAccessible* pane = paneAt(message.path())) {
                answerRangeExtents(pane, message, connection);
                return true;
            }
        }
        return m_bridge->handleMessage(message, connection);
    }

private:
    static PaneAccessible* paneAt(const QString& path)
    {
        if (!path.startsWith(kObjects + QLatin1Char('/')))
            return nullptr;
        bool ok = false;
        // The path's tail is the accessible id: ".../accessible/7" gives 7, while a tail that is
        // no number gives null and the bridge answers.
        const QAccessible::Id id = path.mid(kObjects.size() + 1).toUInt(&ok);
        QAccessibleInterface* iface = ok ? QAccessible::accessibleInterface(id) : nullptr;
        if (!iface || !iface->isValid() || !iface->object() ||
            !PaneAccessibility::of(iface->object()))
            return nullptr;
        return dynamic_cast<PaneAccessible*>(iface);
    }

    static void answerRangeExtents(PaneAccessible* iface, const QDBusMessage& message,
                                   const QDBusConnection& connection)
    {
        const QVariantList args = message.arguments();
        const QRect onScreen = iface->rangeRect(args.at(0).toInt(), args.at(1).toInt());
        QVariantList reply{-1, -1, 0, 0}; // as the bridge says "no range"
        if (!onScreen.isNull()) {
            QRect rect = onScreen;
            QAccessibleInterface* relativeTo = nullptr;
            const uint coordType = args.at(2).toUInt();
            if (coordType == Window) {
                // Climbs to the nearest ancestor with the window role, or to the topmost object
                // below the application.
                relativeTo = iface;
                while (relativeTo->parent() &&
                       relativeTo->parent()->role() != QAccessible::Application &&
                       relativeTo->role() != QAccessible::Window)
                    relativeTo = relativeTo->parent();
            } else if (coordType == Parent) {
                relativeTo = iface->parent();
            }
            // With the reference object at (100, 50), a range at (130, 90) is reported at (30,
            // 40); screen coordinates have no reference and stay as they are.
            if (relativeTo)
                rect.translate(-relativeTo->rect().topLeft());
            reply = {rect.x(), rect.y(), rect.width(), rect.height()};
        }
        connection.send(message.createReply(reply));
    }

    QDBusVirtualObject* m_bridge;
};

void install()
{
    QDBusConnection a11y(kConnection);
    if (!a11y.isConnected())
        return;
    QObject* registered = a11y.objectRegisteredAt(kObjects);
    // Accessibility can be activated more than once; a guard already in place must not wrap
    // itself.
    if (!registered || dynamic_cast<Guard*>(registered))
        return;
    auto* bridge = dynamic_cast<QDBusVirtualObject*>(registered);
    if (!bridge)
        return;
    auto* guard = new Guard(bridge);
    // The path holds one object at a time, so the bridge has to leave first; if the guard cannot
    // be registered, the bridge goes back.
    a11y.unregisterObject(kObjects);
    if (!a11y.registerVirtualObject(kObjects, guard, QDBusConnection::SubPath)) {
        a11y.registerVirtualObject(kObjects, bridge, QDBusConnection::SubPath);
        delete guard;
    }
}

// The bridge registers its objects just after it turns accessibility on.
class Installer : public QAccessible::ActivationObserver {
public:
    void accessibilityActiveChanged(bool active) override
    {
        if (active)
            QTimer::singleShot(0, QCoreApplication::instance(), &install);
    }
};

} // namespace

void guardAtSpiRequests()
{
    static Installer installer;
    static const bool observing = [] {
        QAccessible::installActivationObserver(&installer);
        return true;
    }();
    Q_UNUSED(observing);
    // The observer hears only of later changes, so accessibility that is already on is handled
    // here.
    if (QAccessible::isActive() && QCoreApplication::instance())
        install();
}

} // namespace shell

#else

namespace shell {
void guardAtSpiRequests() {}
} // namespace shell

#endif
