/*
 * Checks that the two contact entries of the main window open the address their captions show.
 * UrlCatcher is registered as Qt's handler for the schemes involved, so a triggered action ends in
 * its list instead of starting a browser or mail program. The handlers stay in place for all data
 * rows and are removed at the end.
 */
#include "gui/editor_window.h"
#include "gui/window_instance.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QTest>
#include <QUrl>

// Takes what would go to the desktop's browser or mail program.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QStringList opened;
public Q_SLOTS:
    // QDesktopServices calls this by its name through the meta-object system, so it has to stay an
    // invokable slot called "open".
    void open(const QUrl& url) { opened.append(url.toString()); }
};

class ContactLinks : public QObject {
    Q_OBJECT
    UrlCatcher catcher;
    const QStringList schemes{QStringLiteral("http"), QStringLiteral("https"),
                              QStringLiteral("mailto")};

private Q_SLOTS:
    void initTestCase()
    {
        for (const QString& scheme : schemes)
            QDesktopServices::setUrlHandler(scheme, &catcher, "open");
    }
    void cleanupTestCase()
    {
        for (const QString& scheme : schemes)
            QDesktopServices::unsetUrlHandler(scheme);
        delete shell::windows::existing<Form1>();
    }

    void entriesOpenTheirAddresses_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("captionPrefix");
        QTest::addColumn<QString>("targetPrefix");
        // The homepage caption already holds the full address, so nothing is put in front; the
        // e-mail caption lacks the scheme and gets "mailto:".
        QTest::newRow("homepage") << "hpmun" << QStringLiteral("我的主页：") << QString();
        QTest::newRow("e-mail") << "emailmun" << QStringLiteral("我的E-mail：")
                                << QStringLiteral("mailto:");
    }

    void entriesOpenTheirAddresses()
    {
        QFETCH(QString, entry);
        QFETCH(QString, captionPrefix);
        QFETCH(QString, targetPrefix);
        auto* action = shell::windows::showWindow<Form1>().findChild<QAction*>(entry);
        QVERIFY(action);
        // The address the caption shows is the one handed over.
        QVERIFY(action->text().startsWith(captionPrefix));
        const QString address = action->text().mid(captionPrefix.size());
        QVERIFY(!address.isEmpty());

        // The catcher is shared by the rows, and the comparison below demands exactly one opened
        // address.
        catcher.opened.clear();
        action->trigger();
        QCOMPARE(catcher.opened, QStringList{targetPrefix + address});
    }
};

QTEST_MAIN(ContactLinks)
#include "test_contact_links.moc"
