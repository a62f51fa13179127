#include "gui/session_end.h"

#include "gui/editor_window.h"
#include "gui/keep_panes.h"
#include "gui/window_instance.h"

#include <QGuiApplication>
#include <QThread>
#if QT_CONFIG(sessionmanager)
#include <QSessionManager>
#endif

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

#include <cstdlib>

#ifndef Q_OS_WIN
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace shell {

namespace {

void keepPanesOfTheMainWindow()
{
    // A copy being written may itself warn; the warning must not start a second copy.
    static bool keeping = false;
    if (keeping)
        return;
    keeping = true;
    if (Form1* form = windows::existing<Form1>())
        document::keepPanesBeforeDiscarding(*form);
    keeping = false;
}

#if QT_CONFIG(xcb)
// When the X server goes away (it was ended, or a desktop without a session manager closed
// its display), Qt's X11 platform warns "The X11 connection broke" and calls exit(1) at once:
// no event, no aboutToQuit. Its warning comes first, on the main thread with every object
// still in place, so the copy is kept there.
bool x11ConnectionBroke()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    return connection && xcb_connection_has_error(connection);
}

QtMessageHandler g_previousHandler = nullptr;

void onMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (type == QtWarningMsg && app && QThread::currentThread() == app->thread() &&
        x11ConnectionBroke())
        keepPanesOfTheMainWindow();
    if (g_previousHandler)
        g_previousHandler(type, context, text);
}

// Should the warning have been filtered out by logging rules, exit() still runs this: the
// panes, widgets and application object are all still there (only objects with static
// storage may be gone by then, which the copy does not need).
void keepPanesAtExitIfTheDisplayWentAway()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread() && x11ConnectionBroke())
        keepPanesOfTheMainWindow();
}

#endif

#ifndef Q_OS_WIN
// A signal may arrive anywhere; its handler only writes one byte into a pipe, and the event
// loop, which watches the other end, does the work on the one thread the program has.
int g_signalPipe[2] = {-1, -1};

extern "C" void onTerminate(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

// The ways a session or a terminal ends a program: logging out (SIGTERM), closing the terminal
// it was started from (SIGHUP), Ctrl+C and Ctrl+\ there (SIGINT, SIGQUIT).
void watchTerminate()
{
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return; // without the pipe SIGTERM keeps its default: nothing kept, as before
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
        char bytes[16];
        while (::read(g_signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        keepPanesOfTheMainWindow();
        // exit() rather than quit(): no window can hold the program up by refusing to close.
        QCoreApplication::exit(0);
    });

    struct sigaction action {};
    action.sa_handler = onTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT})
        ::sigaction(signal, &action, nullptr);
}
#endif

} // namespace

void keepPanesWhenTheSessionEnds()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;

    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return;
#if QT_CONFIG(sessionmanager)
    QObject::connect(app, &QGuiApplication::commitDataRequest, app,
                     [](QSessionManager&) { keepPanesOfTheMainWindow(); });
#endif
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, &keepPanesOfTheMainWindow);
#if QT_CONFIG(xcb)
    // Only the X11 platform ends the program from inside itself when its display goes away.
    g_previousHandler = qInstallMessageHandler(onMessage);
    std::atexit(keepPanesAtExitIfTheDisplayWentAway);
#endif
#ifndef Q_OS_WIN
    watchTerminate();
#endif
}

} // namespace shell
