#include "support/xvfb_display.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QStandardPaths>
#include <QStringList>
#include <QThread>

#include <xcb/xcb.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace testing {
namespace {

// Starts a program with its output thrown away; it dies with this process, so a test that
// crashes leaves no server behind. keepFd stays open in the child (Xvfb's -displayfd).
pid_t spawn(const QString& program, const QStringList& args, const QByteArray& display,
            int keepFd = -1)
{
    std::vector<QByteArray> storage;
    storage.push_back(program.toLocal8Bit());
    for (const QString& a : args)
        storage.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& a : storage)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // The environment is made here too: after fork() the child may only make
    // async-signal-safe calls, which setenv() is not.
    QByteArray displayEntry = "DISPLAY=" + display;
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e)
        if (display.isEmpty() || strncmp(*e, "DISPLAY=", 8) != 0)
            envp.push_back(*e);
    if (!display.isEmpty())
        envp.push_back(displayEntry.data());
    envp.push_back(nullptr);

    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    // Child: only async-signal-safe calls from here on.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent)
        _exit(127);
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
    }
    if (keepFd >= 0)
        fcntl(keepFd, F_SETFD, 0);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
}

void end(pid_t& pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        usleep(10'000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    pid = -1;
}

// openbox names itself (_NET_SUPPORTING_WM_CHECK) early in its start, but handles windows only
// once it has read its settings and theme and set up the desktops, the last of which is the
// list of the windows it manages: a busy machine can stretch the time between them past a
// test's wait for its first window.
bool hasWindowManager(xcb_connection_t* c)
{
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    static const char name[] = "_NET_CLIENT_LIST";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
    if (!atom)
        return false;
    xcb_get_property_reply_t* prop = xcb_get_property_reply(
        c, xcb_get_property(c, 0, screen->root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
    const bool found = prop && prop->type == XCB_ATOM_WINDOW; // empty, but there
    free(prop);
    free(atom);
    return found;
}

} // namespace

XvfbDisplay::XvfbDisplay(const XvfbOptions& options)
{
    if (startServer(options) && announceDpi(options.dpi) && options.windowManager)
        startWindowManager();
}

XvfbDisplay::~XvfbDisplay()
{
    end(m_wm);
    end(m_server);
}

bool XvfbDisplay::startServer(const XvfbOptions& options)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) {
        m_error = QStringLiteral("Xvfb is not installed (Debian: apt-get install xvfb)");
        return false;
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        m_error = QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    // Xvfb picks a free display number and writes it to the pipe once it takes connections.
    const QStringList args{
        QStringLiteral("-displayfd"),
        QString::number(fds[1]),
        QStringLiteral("-screen"),
        QStringLiteral("0"),
        QStringLiteral("%1x%2x24").arg(options.screen.width()).arg(options.screen.height()),
        QStringLiteral("-dpi"),
        QString::number(options.dpi),
        QStringLiteral("-nolisten"),
        QStringLiteral("tcp"),
        QStringLiteral("-noreset")};
    m_server = spawn(xvfb, args, {}, fds[1]);
    close(fds[1]);

    QByteArray number;
    QDeadlineTimer deadline(20'000);
    while (!number.endsWith('\n') && !deadline.hasExpired()) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, int(deadline.remainingTime())) <= 0)
            break;
        char buf[16];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0)
            break;
        number.append(buf, n);
    }
    close(fds[0]);
    if (!number.endsWith('\n')) {
        m_error = QStringLiteral("Xvfb did not start");
        end(m_server);
        return false;
    }
    m_name = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
    return true;
}

bool XvfbDisplay::startWindowManager()
{
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (openbox.isEmpty()) {
        m_error = QStringLiteral("openbox is not installed (Debian: apt-get install openbox)");
        return false;
    }
    m_wm = spawn(openbox, {QStringLiteral("--sm-disable")}, m_name.toLocal8Bit());
    xcb_connection_t* c = xcb_connect(m_name.toLocal8Bit().constData(), nullptr);
    bool managed = false;
    QDeadlineTimer deadline(20'000);
    while (!xcb_connection_has_error(c) && !deadline.hasExpired()) {
        if ((managed = hasWindowManager(c)))
            break;
        QThread::msleep(20);
    }
    xcb_disconnect(c);
    if (!managed)
        m_error = QStringLiteral("openbox did not take the display");
    return managed;
}

bool XvfbDisplay::announceDpi(int dpi)
{
    xcb_connection_t* c = xcb_connect(m_name.toLocal8Bit().constData(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        m_error = QStringLiteral("the display does not answer");
        return false;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const QByteArray resources = "Xft.dpi:\t" + QByteArray::number(dpi) + '\n';
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING,
                        8, uint32_t(resources.size()), resources.constData());
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); // a round trip
    xcb_disconnect(c);
    return true;
}

QProcessEnvironment XvfbDisplay::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_name);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return env;
}

void XvfbDisplay::useInThisProcess() const
{
    qputenv("DISPLAY", m_name.toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    qunsetenv("WAYLAND_DISPLAY");
}

} // namespace testing
