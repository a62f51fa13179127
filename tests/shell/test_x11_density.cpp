// The windows on a screen of another density, as the X server holds them: places and sizes
// in physical pixels at the density (1440 twips an inch), the title picture scaled to cover
// its window, and the resize rule. The density comes from KORVANE_TEST_DPI (Xvfb and
// Xft.dpi) and QT_SCALE_FACTOR.
#include "gui/about_window.h"
#include "gui/editor_window.h"
#include "gui/geometry.h"
#include "gui/ide_location_window.h"
#include "gui/source_pane.h"
#include "gui/splash_window.h"
#include "gui/window_instance.h"
#include "support/x11_probe.h"
#include "support/xvfb_display.h"

#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <QtMath>

#include <cstdlib>

namespace {
// An unset or non-numeric variable reads as 0, which falls back to 96.
int testDpi()
{
    const int dpi = qEnvironmentVariableIntValue("KORVANE_TEST_DPI");
    return dpi > 0 ? dpi : 96;
}

// Where the X server has a top-level window, in physical pixels.
QRect xGeometry(QWidget* w)
{
    // Asks the server over a connection of its own, so the numbers are free of Qt's scaling to
    // logical pixels.
    testing::X11Probe probe(qEnvironmentVariable("DISPLAY"));
    xcb_connection_t* c = probe.connection();
    const auto id = static_cast<xcb_window_t>(w->winId());
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr);
    // The geometry reply gives a position relative to the parent, which a window manager's frame
    // may be; translating the window's origin to the root gives its place on the screen.
    xcb_translate_coordinates_reply_t* t = xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, id, probe.root(), 0, 0), nullptr);
    // Stays empty if either reply is missing, so a comparison with a real window's place and size
    // fails.
    QRect r;
    if (g && t)
        r = QRect(t->dst_x, t->dst_y, g->width, g->height);
    // xcb replies are allocated with malloc and belong to the caller; free accepts the null of a
    // failed one.
    free(g);
    free(t);
    return r;
}

// Sum of the three channel differences, from 0 for equal colours to 765 for black against white;
// alpha is ignored.
int distance(QRgb a, QRgb b)
{
    return qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b));
}
} // namespace

// The tests turn twips into physical pixels with physical() and compare through near(), both of
// which depend on m_dpi, so initTestCase has to set it first.
class Density : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;
    double m_dpi = 96; // physical pixels an inch, all scaling included

    // 6150 twips are 410 pixels at 96 an inch and 615 at 144.
    int physical(int twips) const { return qRound(twips * m_dpi / 1440.0); }
    bool near(const QRect& actual, const QRect& expected) const
    {
        // Twips become logical pixels first, then physical ones: a logical pixel either way.
        const int slack = qCeil(m_dpi / 96);
        // The slack is 1 physical pixel at 96 an inch and 2 at 144.
        return qAbs(actual.x() - expected.x()) <= slack &&
               qAbs(actual.y() - expected.y()) <= slack &&
               qAbs(actual.width() - expected.width()) <= slack &&
               qAbs(actual.height() - expected.height()) <= slack;
    }

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", m_home.path().toLocal8Bit());
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        const double scale =
            qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")).toDouble();
        // The server's density and Qt's scale factor multiply: 96 with a factor of 2 gives 192,
        // and the device pixel ratio must then be 2.
        m_dpi = testDpi() * scale;
        QCOMPARE(qApp->primaryScreen()->devicePixelRatio(), m_dpi / 96);
        qInfo("%g pixels an inch, device pixel ratio %g", m_dpi,
              qApp->primaryScreen()->devicePixelRatio());
    }
    void cleanup()
    {
        shell::windows::disposeAll();
        // Also reaches windows the tests made with new, such as a splash left open when a check
        // failed before its close().
        for (QWidget* w : QApplication::topLevelWidgets())
            w->close();
    }

    void windowsAtTheDensity()
    {
        auto* splash = new Form2;
        // Without this the splash would hand over to the main window after three seconds, perhaps
        // in the middle of measuring.
        splash->Timer1->stop();
        splash->show();
        Form1& form = shell::windows::showWindow<Form1>();
        Form4& ide = shell::windows::showWindow<Form4>();
        frmonshow& about = shell::windows::showWindow<frmonshow>();
        for (QWidget* w : std::initializer_list<QWidget*>{splash, &form, &ide, &about})
            QVERIFY(QTest::qWaitForWindowExposed(w));

        // Qt gives the screen size in logical pixels; the ratio turns it into the physical ones
        // xGeometry reports.
        const QRect screen = QRect(QPoint(0, 0), qApp->primaryScreen()->size() *
                                                     qApp->primaryScreen()->devicePixelRatio());
        // Takes twips. QRect::center() of a 1600-pixel width is 799, hence the 1 added: at 96 an
        // inch a width of 6150 twips starts at 800 - 205 = 595.
        auto centred = [&](int w, int h) {
            return QRect(screen.center().x() + 1 - physical(w) / 2,
                         screen.center().y() + 1 - physical(h) / 2, physical(w), physical(h));
        };
        const QRect splashAt = xGeometry(splash);
        QVERIFY2(near(splashAt, centred(6150, 4635)), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                     .arg(splashAt.x())
                                                                     .arg(splashAt.y())
                                                                     .arg(splashAt.width())
                                                                     .arg(splashAt.height())));
        QVERIFY(near(xGeometry(&about), centred(6225, 4680)));
        QVERIFY(near(xGeometry(&ide),
                     QRect(physical(3375), physical(2895), physical(5775), physical(1140))));
        const QRect main = xGeometry(&form);
        // The menu bar lies inside the window and adds to the designed height, so it is taken off
        // before comparing. Its height is in logical pixels and is converted first.
        const int menu = qRound(form.menuBar()->height() * qApp->devicePixelRatio());
        // Both rectangles start at 0,0, so only the size is checked, not where the window was
        // placed.
        QVERIFY(near(QRect(0, 0, main.width(), main.height() - menu),
                     QRect(0, 0, physical(6135), physical(5355))));
        splash->close();
    }

    // The title picture fills the splash at any density: scaled, not cut at its pixel size.
    void pictureScaledToCover()
    {
        auto* splash = new Form2;
        splash->Timer1->stop();
        splash->show();
        QVERIFY(QTest::qWaitForWindowExposed(splash));
        const QImage picture(QStringLiteral(":/assets/title.jpg"));
        QVERIFY(!picture.isNull());
        QImage shot;
        const double ratio = m_dpi / 96;
        int alike = 0, samples = 0;
        // Each try takes a new shot, until the window has its full physical width; an earlier one
        // could be sampled before the resize.
        QTRY_VERIFY_WITH_TIMEOUT(
            (shot = qApp->primaryScreen()->grabWindow(splash->winId()).toImage(),
             shot.width() >= physical(6150) - 1),
            5000);
        // A grid over the window, the labels excepted.
        for (int y = 4; y < shot.height() - 4; y += shot.height() / 23)
            for (int x = 4; x < shot.width() - 4; x += shot.width() / 31) {
                // The 410 by 309 logical window lies within the 417 by 312 picture, so a logical
                // position is also the picture's pixel: at a ratio of 1.5, shot pixel 300,150 is
                // compared with 200,100.
                const QPoint logical(int(x / ratio), int(y / ratio));
                if (splash->Label5->geometry().adjusted(-4, -4, 4, 4).contains(logical) ||
                    splash->Label1->geometry().adjusted(-4, -4, 4, 4).contains(logical))
                    continue;
                ++samples;
                // The tolerance of 60 out of 765 leaves room for colours blended by scaling.
                if (distance(shot.pixel(x, y), picture.pixel(logical)) < 60)
                    ++alike;
            }
        qInfo("%d of %d samples match the picture", alike, samples);
        // Nine in ten must match, so of 700 samples at least 630.
        QVERIFY2(alike >= samples * 9 / 10, qPrintable(QString::number(alike)));
        splash->close();
    }

    // Outer width less 150 twips; the lower pane down to the status bar.
    void resizeRuleHolds()
    {
        Form1& form = shell::windows::showWindow<Form1>();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The sizes go down as well as up, so the rule has to hold when the window shrinks too.
        for (const QSize size : {QSize(600, 500), QSize(350, 330), QSize(900, 620)}) {
            form.resize(size);
            QTRY_COMPARE(form.size(), size);
            // Retried because the frame and the layout can settle after form.size() already has
            // the new value.
            QTRY_COMPARE(form.Text1->width(), form.frameGeometry().width() - shell::px(150));
            QCOMPARE(form.Text2->width(), form.Text1->width());
            // QRect::bottom() is the last row inside, y + height - 1; adding 1 gives the row where
            // the next widget must start, with no gap or overlap.
            QCOMPARE(form.Text1->geometry().bottom() + 1, form.StatusBar1->y());
            QCOMPARE(form.StatusBar1->geometry().bottom() + 1, form.centralWidget()->height());
        }
    }
};

// The server gets the same testDpi() that initTestCase puts into m_dpi, and its 1600 by 1200
// screen holds the largest size tested, 900 by 620.
KORVANE_X11_TEST_MAIN(Density, testing::XvfbOptions{testDpi(), {1600, 1200}, false})

#include "test_x11_density.moc"
