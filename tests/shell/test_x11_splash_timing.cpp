// How long the splash is on the screen, measured as a user would see it: from the X server
// mapping the splash to it mapping the main window, with the program run as it is installed.
#include "support/x11_probe.h"
#include "support/xvfb_display.h"

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>

namespace {
// A precise timer, the main window built and mapped, and this probe's wake-up all fit well
// inside it; a coarse timer's 5 % (150 ms) does not, most of the time.
constexpr int toleranceMs = 50;
constexpr int runs = 4;
} // namespace

class SplashTiming : public QObject {
    Q_OBJECT

    // One start of the program: milliseconds from the splash's map to the main window's.
    static double measureOnce()
    {
        QTemporaryDir home;
        QDir(home.path()).mkpath(QStringLiteral("runtime"));
        QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                  QFileDevice::ExeOwner);
        testing::X11Probe probe(qEnvironmentVariable("DISPLAY"));
        if (!probe.isConnected())
            return -1;
        probe.watchMaps();

        QProcess editor;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
        editor.setProcessEnvironment(env);
        editor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        editor.start(QStringLiteral(KORVANE_BINARY), {});
        if (!editor.waitForStarted())
            return -1;

        std::chrono::steady_clock::time_point splash{}, main{};
        while (main == std::chrono::steady_clock::time_point{}) {
            const testing::X11Probe::Mapped m = probe.nextMap(15'000);
            if (!m.window)
                break;
            const QStringList type = probe.atoms(m.window, "_NET_WM_WINDOW_TYPE");
            if (type.contains(QStringLiteral("_NET_WM_WINDOW_TYPE_SPLASH")))
                splash = m.at;
            else if (probe.text(m.window, "_NET_WM_NAME") ==
                     QStringLiteral("KORVANE PASCAL语言编辑器"))
                main = m.at;
        }
        editor.kill();
        editor.waitForFinished();
        if (splash == std::chrono::steady_clock::time_point{} ||
            main == std::chrono::steady_clock::time_point{})
            return -1;
        return std::chrono::duration<double, std::milli>(main - splash).count();
    }

private Q_SLOTS:
    void threeSecondsOnScreen()
    {
        QList<double> shown;
        for (int i = 0; i < runs; ++i) {
            const double ms = measureOnce();
            QVERIFY2(ms >= 0, "the splash or the main window was never mapped");
            shown << ms;
        }
        QString list;
        for (double ms : shown)
            list += QString::number(ms, 'f', 1) + QStringLiteral(" ms ");
        qInfo("splash shown for %s", qPrintable(list));
        for (double ms : shown)
            QVERIFY2(qAbs(ms - 3000) <= toleranceMs, qPrintable(list));
    }
};

KORVANE_X11_TEST_MAIN(SplashTiming)
#include "test_x11_splash_timing.moc"
