// The windows as the X server and the window manager see them: pixels read back from the
// server, and the hints a task bar reads. Runs against its own Xvfb with openbox.
#include "gui/about_window.h"
#include "gui/editor_window.h"
#include "gui/ide_location_window.h"
#include "gui/splash_window.h"
#include "gui/window_instance.h"
#include "support/x11_probe.h"
#include "support/xvfb_display.h"

#include <QApplication>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using shell::windows::existing;

namespace {
QImage grabClient(QWidget* window, QWidget* client)
{
    const QPoint at = client->mapTo(window, QPoint(0, 0));
    return QGuiApplication::primaryScreen()
        ->grabWindow(window->winId(), at.x(), at.y(), client->width(), client->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The colour most of the rectangle's pixels have.
QColor commonColour(const QImage& image, const QRect& r)
{
    QMap<QRgb, int> count;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            ++count[image.pixel(x, y) & 0xffffff];
    QRgb best = 0;
    for (auto it = count.cbegin(); it != count.cend(); ++it)
        if (it.value() > count.value(best, -1))
            best = it.key();
    return QColor(best);
}

QStringList netWmState(QWidget* w)
{
    testing::X11Probe probe(qEnvironmentVariable("DISPLAY"));
    return probe.atoms(static_cast<xcb_window_t>(w->winId()), "_NET_WM_STATE");
}
} // namespace

class X11Windows : public QObject {
    Q_OBJECT
    QTemporaryDir home;

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    }
    void cleanup()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            w->close();
        QTRY_VERIFY(!existing<Form1>() && !existing<frmonshow>() && !existing<Form4>());
    }

    // The rule along the client's top edge and the two pane captions, as drawn on the screen.
    void ruleAndCaptionColours()
    {
        Form1& form = shell::windows::showWindow<Form1>();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QWidget* client = form.centralWidget();
        const QPalette pal = client->palette();
        const QColor rule = pal.color(QPalette::WindowText);
        const QColor window = pal.color(QPalette::Base);
        QVERIFY(rule != pal.color(QPalette::Button) && window != pal.color(QPalette::Button));

        QImage shot;
        // Right of the buttons, the whole top row is the rule.
        const QRect ruleRow(form.C1[3]->geometry().right() + 1, 0,
                            form.Line1->width() - form.C1[3]->geometry().right() - 1, 1);
        QTRY_COMPARE((shot = grabClient(&form, client), commonColour(shot, ruleRow)), rule);
        for (int x = ruleRow.left(); x <= ruleRow.right(); ++x)
            QCOMPARE(QColor(shot.pixel(x, 0)), rule);
        for (QLabel* label : {form.Label1, form.Label2}) {
            const QRect inside = label->geometry().adjusted(1, 1, -1, -1);
            QCOMPARE(commonColour(shot, inside), window);
            QCOMPARE(QColor(shot.pixel(label->geometry().topLeft())),
                     label->palette().color(QPalette::Text));
        }
    }

    // What a task bar reads: the About window and the splash have no button, the main window
    // and the IDE location window have one.
    void taskBarButtons()
    {
        Form1& form = shell::windows::showWindow<Form1>();
        Form4& ide = shell::windows::showWindow<Form4>();
        frmonshow& about = shell::windows::showWindow<frmonshow>();
        auto* splash = new Form2;
        splash->Timer1->stop();
        splash->show();
        for (QWidget* w : std::initializer_list<QWidget*>{&form, &ide, &about, splash})
            QVERIFY(QTest::qWaitForWindowExposed(w));

        const QStringList skip{"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"};
        for (QWidget* w : {static_cast<QWidget*>(&about), static_cast<QWidget*>(splash)}) {
            const QStringList state = netWmState(w);
            for (const QString& s : skip)
                QVERIFY2(state.contains(s), qPrintable(w->objectName() + ": " + state.join(' ')));
        }
        for (QWidget* w : {static_cast<QWidget*>(&form), static_cast<QWidget*>(&ide)}) {
            const QStringList state = netWmState(w);
            for (const QString& s : skip)
                QVERIFY2(!state.contains(s), qPrintable(w->objectName() + ": " + state.join(' ')));
        }
        splash->close();
    }
};

KORVANE_X11_TEST_MAIN(X11Windows, testing::XvfbOptions{96, {1024, 768}, true})
#include "test_x11_windows.moc"
