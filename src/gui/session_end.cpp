#include "gui/session_end.h"

#include "gui/editor_window.h"
#include "gui/keep_panes.h"
#include "gui/window_instance.h"

#include <QGuiApplication>
#if QT_CONFIG(sessionmanager)
#include <QSessionManager>
#endif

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
    if (Form1* form = windows::existing<Form1>())
        document::keepPanesBeforeDiscarding(*form);
}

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
    ::sigaction(SIGTERM, &action, nullptr);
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
#ifndef Q_OS_WIN
    watchTerminate();
#endif
}

} // namespace shell
