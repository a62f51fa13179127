// What a screen reader hears of the About window and of the main window's rule, read by an
// assistive technology's client over the accessibility bus while the windows are shown.
#include "gui/about_window.h"
#include "gui/app.h"
#include "gui/editor_window.h"
#include "gui/window_instance.h"

#include <QAccessible>
#include <QAction>
#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

class AboutAccessible : public QObject {
    Q_OBJECT

    // The accessibility tree of this program, as the client prints it ("role|name" a line,
    // indented by depth). The event loop runs meanwhile, so the program can answer.
    static QStringList treeAsRead()
    {
        // The bridge registers the program with the registry some time after it is up; until
        // then the client finds no such application (exit 1) and is asked again.
        QDeadlineTimer deadline(60000);
        QString said;
        while (!deadline.hasExpired()) {
            QProcess client;
            client.start(QStringLiteral(ATSPI_TREE), {QCoreApplication::applicationName()});
            if (!client.waitForStarted())
                return {QStringLiteral("client did not start")};
            while (client.state() != QProcess::NotRunning && !deadline.hasExpired())
                QTest::qWait(20);
            if (client.state() != QProcess::NotRunning)
                break;
            if (client.exitStatus() == QProcess::NormalExit && client.exitCode() == 0)
                return QString::fromUtf8(client.readAllStandardOutput()).split(QLatin1Char('\n'));
            said = QString::fromUtf8(client.readAllStandardError());
            if (client.exitCode() != 1)
                return {QStringLiteral("client exit %1: %2").arg(client.exitCode()).arg(said)};
            QTest::qWait(200);
        }
        return {QStringLiteral("the program never appeared on the accessibility bus: ") + said};
    }

private Q_SLOTS:
    void initTestCase()
    {
        shell::identifyApplication();
        QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 10000);
    }

    void aboutIsNamedAndTheRuleIsASeparator()
    {
        Form1& form = shell::windows::showWindow<Form1>();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.findChild<QAction*>(QStringLiteral("guanyumun"))->trigger();
        frmonshow* about = shell::windows::existing<frmonshow>();
        QVERIFY(about && QTest::qWaitForWindowExposed(about));

        const QStringList tree = treeAsRead();
        const QString all = tree.join(QLatin1Char('\n'));
        // A window of the application's own, named by what it is.
        QVERIFY2(tree.contains(QStringLiteral("  frame|关于")), qPrintable(all));
        // The main window's rule, first of its client area's children, read as what it is.
        const qsizetype client = tree.indexOf(QStringLiteral("    filler|"));
        QVERIFY2(client > 0 && tree.value(client + 1) == QStringLiteral("      separator|"),
                 qPrintable(all));
        about->close();
        form.close();
    }
};

QTEST_MAIN(AboutAccessible)
#include "test_about_accessible.moc"
