// How long the splash is on the screen, measured as a user would see it: from the X server
// mapping the splash to it mapping the main window, with the program run as it is installed.
#include "support/x11_probe.h"
#include "support/xvfb_display.h"

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <thread>

namespace {
// How much shorter or longer than three seconds the splash may stand. Early: the timer starts
// just before the splash is mapped and this probe wakes for both maps alike, so little. Late: also
// the main window being built and mapped after the timer, which a busy machine (every core running
// a busy loop) stretches by some tens of ms; a splash that stands longer than this is a fault of
// its own.
constexpr int earlyMs = 25;
constexpr int lateMs = 150;
// A coarse timer moves its expiry by up to 5 % (150 ms) to a round fraction of a second, and
// how far depends on where in the second it was started. The runs start at moments spread
// evenly over a second, so that some of them fall where such a timer moves it most, early or
// late, whatever the program's start-up time.
constexpr int runs = 5;

// Waits until the monotonic clock (the one Qt's timers run on) is the given fraction of the
// way through a second.
void waitForPhase(double fraction)
{
    using namespace std::chrono;
    const auto now = steady_clock::now().time_since_epoch();
    const auto into = duration_cast<microseconds>(now % seconds(1));
    const auto want = duration_cast<microseconds>(duration<double>(fraction));
    std::this_thread::sleep_for(want >= into ? want - into : seconds(1) - into + want);
}
} // namespace

class SplashTiming : public QObject {
    Q_OBJECT

    // One start of the program: milliseconds from the splash's map to the main window's.
    static double measureOnce(double phase)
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
        waitForPhase(phase);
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
            const double ms = measureOnce(double(i) / runs);
            QVERIFY2(ms >= 0, "the splash or the main window was never mapped");
            shown << ms;
        }
        QString list;
        for (double ms : shown)
            list += QString::number(ms, 'f', 1) + QStringLiteral(" ms ");
        qInfo("splash shown for %s", qPrintable(list));
        for (double ms : shown)
            QVERIFY2(ms >= 3000 - earlyMs && ms <= 3000 + lateMs, qPrintable(list));
    }
};

KORVANE_X11_TEST_MAIN(SplashTiming)
#include "test_x11_splash_timing.moc"
