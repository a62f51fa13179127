#include "gui/about_window.h"
#include "gui/editor_window.h"
#include "gui/ide_location_window.h"
#include "gui/source_pane.h"
#include "gui/splash_window.h"
#include "gui/window_instance.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <map>

using shell::windows::existing;

// Every window is created and closed many times. Qt keeps every live widget in a global set,
// so a widget that is never deleted stays reachable and the leak checker cannot see it; the
// widget count catches those, the leak checker of a sanitized build catches the rest.
namespace {
struct Churn {
    std::function<QWidget*()> show;
    std::function<bool()> exists;
};

template <class W> Churn churnOf()
{
    return {[] { return static_cast<QWidget*>(&shell::windows::showWindow<W>()); },
            [] { return existing<W>() != nullptr; }};
}

const std::map<QString, Churn>& churns()
{
    static const std::map<QString, Churn> m = {
        {QStringLiteral("Form1"), churnOf<Form1>()},
        {QStringLiteral("Form2"), churnOf<Form2>()},
        {QStringLiteral("Form4"), churnOf<Form4>()},
        {QStringLiteral("frmonshow"), churnOf<frmonshow>()},
    };
    return m;
}

void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}
} // namespace

class WindowChurn : public QObject {
    Q_OBJECT
    QTemporaryDir settings;

private Q_SLOTS:
    void initTestCase()
    {
        // The IDE location window reads the stored setting when it is created.
        QVERIFY(settings.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()));
    }

    void createAndClose_data()
    {
        QTest::addColumn<QString>("window");
        for (const auto& [name, churn] : churns())
            QTest::newRow(qPrintable(name)) << name;
    }

    void createAndClose()
    {
        QFETCH(QString, window);
        const Churn& churn = churns().at(window);
        flushDeletes();
        const qsizetype widgetsBefore = QApplication::allWidgets().size();

        for (int round = 0; round < 100; ++round) {
            QWidget* w = churn.show();
            QVERIFY(w->isVisible());
            // Give the panes something to hold, so their buffers are allocated and freed too.
            if (auto* main = qobject_cast<Form1*>(w))
                main->Text1->setText(QStringLiteral("program p;\r\nbegin\r\nend."));
            QCoreApplication::processEvents();
            w->close();
            flushDeletes();
            QVERIFY2(!churn.exists(), qPrintable(QStringLiteral("round %1").arg(round)));
        }
        QCOMPARE(QApplication::allWidgets().size(), widgetsBefore);
        QVERIFY(QApplication::topLevelWidgets().isEmpty());
    }

    void mainWindowTakesHiddenWindowsAlong()
    {
        flushDeletes();
        const qsizetype widgetsBefore = QApplication::allWidgets().size();
        for (int round = 0; round < 100; ++round) {
            Form1& main = shell::windows::showWindow<Form1>();
            for (const auto& [name, churn] : churns()) {
                if (name != QLatin1String("Form1"))
                    churn.show()->hide();
            }
            main.close();
            flushDeletes();
            for (const auto& [name, churn] : churns())
                QVERIFY2(!churn.exists(), qPrintable(name));
        }
        QCOMPARE(QApplication::allWidgets().size(), widgetsBefore);
    }
};

QTEST_MAIN(WindowChurn)
#include "test_window_churn.moc"
