#pragma once

#include <QProcessEnvironment>
#include <QSize>
#include <QString>

#include <sys/types.h>

// A private X server for the tests that need a real display: window-manager hints, the task
// bar, timings, pixels as the X server holds them. Starts Xvfb on a display number the server
// picks itself (so parallel tests never collide), optionally a window manager on it, waits
// until both answer, and ends them again when it goes out of scope.
namespace testing {

struct XvfbOptions {
    // The screen's density: its size in millimetres, and Xft.dpi in the resource database, as
    // a desktop sets it and Qt reads it (Qt scales by Xft.dpi, not by the millimetres).
    int dpi = 96;
    QSize screen{1024, 768};
    bool windowManager = false; // openbox, for what only a managed window shows
};

class XvfbDisplay {
public:
    explicit XvfbDisplay(const XvfbOptions& options = {});
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    bool isRunning() const { return m_error.isEmpty(); }
    // Why the display could not be started (a missing package, a server that died).
    QString error() const { return m_error; }
    // ":N"
    QString name() const { return m_name; }

    // This process's environment, pointed at the display with Qt on its X11 platform.
    QProcessEnvironment environment() const;
    // The same for this process; call before the QApplication exists.
    void useInThisProcess() const;

private:
    bool startServer(const XvfbOptions& options);
    bool startWindowManager();
    bool announceDpi(int dpi);

    QString m_name;
    QString m_error;
    pid_t m_server = -1;
    pid_t m_wm = -1;
};

} // namespace testing

// A test's main() that runs it against its own X server: KORVANE_X11_TEST_MAIN(Tests) or
// KORVANE_X11_TEST_MAIN(Tests, testing::XvfbOptions{144, {1024, 768}, true}).
#define KORVANE_X11_TEST_MAIN(TestObject, ...)                                                     \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        testing::XvfbDisplay display{__VA_ARGS__};                                                 \
        if (!display.isRunning()) {                                                                \
            fprintf(stderr, "FAIL: no X display: %s\n", qPrintable(display.error()));              \
            return 1;                                                                              \
        }                                                                                          \
        display.useInThisProcess();                                                                \
        QApplication app(argc, argv);                                                              \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
