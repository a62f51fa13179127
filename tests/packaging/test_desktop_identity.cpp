// The names the running program gives itself must match the installed desktop entry and
// AppStream component, or the desktop shows a window without its icon, groups it apart from
// its launcher, and the software centre cannot start it.
#include "core/contact.h"
#include "gui/app.h"
#include "gui/editor_window.h"
#include "gui/window_instance.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QIcon>
#include <QRegularExpression>
#include <QTest>
#include <QXmlStreamReader>

namespace {
const QString packagingDir = QStringLiteral(KORVANE_PACKAGING_DIR);

// Keys of the [Desktop Entry] group; localized keys keep their [xx] suffix.
QHash<QString, QString> readDesktopEntry(const QString& path)
{
    QHash<QString, QString> keys;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    bool inEntry = false;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.startsWith(u'['))
            inEntry = line == QLatin1String("[Desktop Entry]");
        else if (inEntry && line.contains(u'=') && !line.startsWith(u'#'))
            keys.insert(line.section(u'=', 0, 0), line.section(u'=', 1));
    }
    return keys;
}

struct Component {
    QString id;
    QString launchable;
    QStringList screenshots;
};

Component readComponent(const QString& path)
{
    Component c;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return c;
    QXmlStreamReader xml(&f);
    while (xml.readNextStartElement()) {
        const auto name = xml.name();
        if (name == QLatin1String("component") || name == QLatin1String("screenshots") ||
            name == QLatin1String("screenshot"))
            continue;
        if (xml.name() == QLatin1String("id"))
            c.id = xml.readElementText();
        else if (xml.name() == QLatin1String("launchable"))
            c.launchable = xml.readElementText();
        else if (xml.name() == QLatin1String("image"))
            c.screenshots << xml.readElementText();
        else
            xml.skipCurrentElement();
    }
    return c;
}
} // namespace

class TestDesktopIdentity : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { shell::identifyApplication(); }
    void cleanupTestCase() { shell::windows::disposeAll(); }

    void desktopEntryIsTheOneTheProgramNames()
    {
        const QString id = QGuiApplication::desktopFileName();
        const QString path = packagingDir + u'/' + id + QStringLiteral(".desktop");
        QVERIFY2(QFile::exists(path), qPrintable(path));
        const auto entry = readDesktopEntry(path);

        // The menu shows the same name as the main window's caption.
        QCOMPARE(entry.value(QStringLiteral("Name")), shell::windows::the<Form1>().windowTitle());
        // Qt on X11 gives its windows the application name as their class.
        QCOMPARE(entry.value(QStringLiteral("StartupWMClass")), QApplication::applicationName());
        QVERIFY(!QApplication::windowIcon().isNull());
    }

    void desktopEntryPromisesNoFiles()
    {
        // The program reads no arguments, so the entry must not offer to open files with it.
        const auto entry = readDesktopEntry(
            packagingDir + u'/' + QGuiApplication::desktopFileName() + QStringLiteral(".desktop"));
        const QString exec = entry.value(QStringLiteral("Exec"));
        QVERIFY(!exec.isEmpty());
        QVERIFY2(!exec.contains(QRegularExpression(QStringLiteral("%[fFuU]"))), qPrintable(exec));
        QVERIFY(!entry.contains(QStringLiteral("MimeType")));
    }

    void componentLaunchesTheDesktopEntry()
    {
        const QString id = QGuiApplication::desktopFileName();
        const QString path = packagingDir + u'/' + id + QStringLiteral(".metainfo.xml");
        QVERIFY2(QFile::exists(path), qPrintable(path));
        const Component c = readComponent(path);
        QCOMPARE(c.id, id);
        QCOMPARE(c.launchable, id + QStringLiteral(".desktop"));
    }

    void componentShowsTheReadmeScreenshots()
    {
        // The addresses are the homepage plus the path in the source tree, so each must name a
        // picture the README shows.
        const QString sourceDir = qEnvironmentVariable("KORVANE_SOURCE_DIR");
        QFile readme(sourceDir + QStringLiteral("/README.md"));
        QVERIFY(readme.open(QIODevice::ReadOnly));
        const QString readmeText = QString::fromUtf8(readme.readAll());
        const Component c = readComponent(packagingDir + u'/' + QGuiApplication::desktopFileName() +
                                          QStringLiteral(".metainfo.xml"));
        QVERIFY(!c.screenshots.isEmpty());
        const QString site = info::contact::homepage();
        for (const QString& url : c.screenshots) {
            QVERIFY2(url.startsWith(site), qPrintable(url));
            const QString path = url.mid(site.size());
            QVERIFY2(QFile::exists(sourceDir + u'/' + path), qPrintable(path));
            QVERIFY2(readmeText.contains(u'(' + path + u')'), qPrintable(path));
        }
    }
};

QTEST_MAIN(TestDesktopIdentity)
#include "test_desktop_identity.moc"
