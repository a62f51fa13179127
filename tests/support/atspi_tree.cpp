// A screen reader's view of one running application, as it gets it over the accessibility
// bus: every object below the application, one a line, indented by depth, as "role|name".
//   atspi_tree APPLICATION-NAME
// Exits 1 when the application is not found on the bus.
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QTextStream>

namespace {
const QString accessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");

struct Node {
    QString service;
    QString path;
};

// Points at a connection that is a local of main(), so it has to be set before property(),
// children() or roleName() runs, as each of them dereferences it.
QDBusConnection* bus = nullptr;

QVariant property(const Node& n, const QString& name)
{
    QDBusInterface props(n.service, n.path, QStringLiteral("org.freedesktop.DBus.Properties"),
                         *bus);
    QDBusReply<QDBusVariant> reply = props.call(QStringLiteral("Get"), accessibleInterface, name);
    // A failed call gives an invalid QVariant, which toInt() turns into 0 and toString() into an
    // empty string: an object that doesn't answer has no children and a blank name.
    return reply.isValid() ? reply.value().variant() : QVariant();
}

QList<Node> children(const Node& n)
{
    QList<Node> found;
    QDBusInterface node(n.service, n.path, accessibleInterface, *bus);
    const int count = property(n, QStringLiteral("ChildCount")).toInt();
    for (int i = 0; i < count; ++i) {
        QDBusMessage reply = node.call(QStringLiteral("GetChildAtIndex"), i);
        // The tree belongs to a live program, so a child can go between the count and this call;
        // it is left out and the others are still listed.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            continue;
        // The reply is one structure of bus name and object path, which has to be read in that
        // order. The name is kept per child because the children of the registry's root live in
        // other processes.
        const QDBusArgument arg = reply.arguments().constFirst().value<QDBusArgument>();
        Node child;
        QDBusObjectPath path;
        arg.beginStructure();
        arg >> child.service >> path;
        arg.endStructure();
        child.path = path.path();
        found.append(child);
    }
    return found;
}

QString roleName(const Node& n)
{
    QDBusInterface node(n.service, n.path, accessibleInterface, *bus);
    QDBusReply<QString> reply = node.call(QStringLiteral("GetRoleName"));
    return reply.isValid() ? reply.value() : QStringLiteral("?");
}

void print(QTextStream& out, const Node& n, int depth)
{
    out << QString(depth * 2, QLatin1Char(' ')) << roleName(n) << '|'
        << property(n, QStringLiteral("Name")).toString() << '\n';
    // Ends the recursion even if the objects refer back to each other. The application is depth 0,
    // so objects at depth 12 are printed, indented by 24 spaces, but not their children.
    if (depth < 12)
        for (const Node& child : children(n))
            print(out, child, depth + 1);
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    // The session bus is only asked for the address; the accessible objects are on a separate bus.
    QDBusInterface launcher(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                            QStringLiteral("org.a11y.Bus"), QDBusConnection::sessionBus());
    QDBusReply<QString> address = launcher.call(QStringLiteral("GetAddress"));
    if (!address.isValid())
        return 3;
    QDBusConnection a11y =
        QDBusConnection::connectToBus(address.value(), QStringLiteral("atspi_tree"));
    bus = &a11y;
    const Node root{QStringLiteral("org.a11y.atspi.Registry"),
                    QStringLiteral("/org/a11y/atspi/accessible/root")};
    QTextStream out(stdout);
    QStringList others;
    // The root's children are the applications; the first with the exact name is printed, and
    // names passed over are kept for the error message.
    for (const Node& application : children(root)) {
        const QString name = property(application, QStringLiteral("Name")).toString();
        if (name == QString::fromLocal8Bit(argv[1])) {
            print(out, application, 0);
            return 0;
        }
        others.append(name);
    }
    QTextStream(stderr) << "not on the bus; there: " << others.join(QLatin1Char(',')) << '\n';
    return 1;
}
