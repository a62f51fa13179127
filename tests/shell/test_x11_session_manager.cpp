// The end of a desktop session as an X session manager brings it: a session manager of this
// test's own, a child process speaking the session-management protocol (XSMP, through libSM
// as desktops do), asks the program to save itself for a shutdown; the program must keep its
// panes before it answers. The program reaches the manager through SESSION_MANAGER, as it does
// when a desktop starts it.
#include "core/kept_copies.h"
#include "core/sectioned_source.h"
#include "gui/editor_window.h"
#include "gui/session_end.h"
#include "gui/source_pane.h"
#include "gui/window_instance.h"
#include "support/xvfb_display.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
// What the manager tells the test, one byte each over a pipe.
constexpr char registered = 'r'; // the program registered as a client
constexpr char saved = 's';      // the program answered the save: done, and whether it worked
constexpr char failed = 'f';

struct Manager {
    int report = -1;  // the test reads this end
    int command = -1; // a byte here makes the manager ask for the save
    pid_t pid = -1;
    QByteArray networkIds; // SESSION_MANAGER for the program
};

int g_report = -1;

void say(char what)
{
    [[maybe_unused]] const ssize_t n = ::write(g_report, &what, 1);
}

Status registerClient(SmsConn connection, SmPointer, char*)
{
    char* id = SmsGenerateClientID(connection);
    SmsRegisterClientReply(connection, id);
    std::free(id);
    say(registered);
    return 1;
}
void interactRequest(SmsConn connection, SmPointer, int)
{
    SmsInteract(connection);
}
void interactDone(SmsConn, SmPointer, Bool) {}
void saveYourselfRequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}
void phase2Request(SmsConn connection, SmPointer)
{
    SmsSaveYourselfPhase2(connection);
}
void saveYourselfDone(SmsConn, SmPointer, Bool success)
{
    say(success ? saved : failed);
}
void closeConnection(SmsConn, SmPointer, int, char**) {}
void setProperties(SmsConn, SmPointer, int, SmProp** props)
{
    std::free(props);
}
void deleteProperties(SmsConn, SmPointer, int, char**) {}
void getProperties(SmsConn connection, SmPointer)
{
    SmsReturnProperties(connection, 0, nullptr);
}

SmsConn g_client = nullptr;

Status newClient(SmsConn connection, SmPointer, unsigned long* mask, SmsCallbacks* callbacks,
                 char**)
{
    g_client = connection;
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
            SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask |
            SmsSaveYourselfDoneProcMask | SmsCloseConnectionProcMask | SmsSetPropertiesProcMask |
            SmsDeletePropertiesProcMask | SmsGetPropertiesProcMask;
    callbacks->register_client.callback = registerClient;
    callbacks->interact_request.callback = interactRequest;
    callbacks->interact_done.callback = interactDone;
    callbacks->save_yourself_request.callback = saveYourselfRequest;
    callbacks->save_yourself_phase2_request.callback = phase2Request;
    callbacks->save_yourself_done.callback = saveYourselfDone;
    callbacks->close_connection.callback = closeConnection;
    callbacks->set_properties.callback = setProperties;
    callbacks->delete_properties.callback = deleteProperties;
    callbacks->get_properties.callback = getProperties;
    return 1;
}

// No authentication: the manager and the program are this test's own, on a local socket.
Bool anyHost(char*)
{
    return True;
}

// The manager's loop: accept the program, answer its messages, ask for the save when told.
[[noreturn]] void runManager(int sendIds, int command)
{
    char error[256] = "";
    // The program going away is no error here: the loop ends when the test closes its pipe.
    IceSetIOErrorHandler([](IceConn) {});
    if (!SmsInitialize("korvane-test", "1.0", newClient, nullptr, anyHost, sizeof error, error))
        ::_exit(2);
    int count = 0;
    IceListenObj* listeners = nullptr;
    if (!IceListenForConnections(&count, &listeners, sizeof error, error) || count == 0)
        ::_exit(3);
    for (int i = 0; i < count; ++i)
        IceSetHostBasedAuthProc(listeners[i], anyHost);
    char* ids = IceComposeNetworkIdList(count, listeners);
    [[maybe_unused]] ssize_t n = ::write(sendIds, ids, std::strlen(ids));
    ::close(sendIds);

    IceConn connection = nullptr;
    for (;;) {
        std::vector<pollfd> fds;
        for (int i = 0; i < count; ++i)
            fds.push_back({IceGetListenConnectionNumber(listeners[i]), POLLIN, 0});
        fds.push_back({command, POLLIN, 0});
        if (connection)
            fds.push_back({IceConnectionNumber(connection), POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0)
            continue;
        for (int i = 0; i < count; ++i) {
            if (!(fds[size_t(i)].revents & POLLIN) || connection)
                continue;
            IceAcceptStatus status;
            connection = IceAcceptConnection(listeners[i], &status);
            if (!connection)
                continue;
            // The connection's own setup takes a few messages before it is usable.
            while (IceConnectionStatus(connection) == IceConnectPending)
                if (IceProcessMessages(connection, nullptr, nullptr) == IceProcessMessagesIOError)
                    ::_exit(4);
        }
        if (fds[size_t(count)].revents & (POLLIN | POLLHUP)) {
            char byte = 0;
            if (::read(command, &byte, 1) <= 0)
                ::_exit(0); // the test is done
            if (g_client)
                SmsSaveYourself(g_client, SmSaveBoth, True, SmInteractStyleAny, False);
        }
        if (connection && (fds.back().revents & (POLLIN | POLLHUP)) &&
            IceProcessMessages(connection, nullptr, nullptr) == IceProcessMessagesIOError) {
            IceCloseConnection(connection);
            connection = nullptr;
            g_client = nullptr;
        }
    }
}

Manager startManager()
{
    int ids[2], report[2], command[2];
    Manager m;
    if (::pipe(ids) != 0 || ::pipe(report) != 0 || ::pipe(command) != 0)
        return m;
    m.pid = ::fork();
    if (m.pid == 0) {
        ::close(ids[0]);
        ::close(report[0]);
        ::close(command[1]);
        g_report = report[1];
        runManager(ids[1], command[0]);
    }
    ::close(ids[1]);
    ::close(report[1]);
    ::close(command[0]);
    char buffer[1024];
    ssize_t n = 0;
    while ((n = ::read(ids[0], buffer, sizeof buffer)) > 0)
        m.networkIds.append(buffer, n);
    ::close(ids[0]);
    m.report = report[0];
    m.command = command[1];
    return m;
}

Manager g_manager;

// The next byte the manager reports, while the program's events go on; 0 after the time.
char nextReport(int timeoutMs)
{
    char byte = 0;
    (void)QTest::qWaitFor(
        [&] {
            pollfd fd{g_manager.report, POLLIN, 0};
            return ::poll(&fd, 1, 0) > 0 && ::read(g_manager.report, &byte, 1) == 1;
        },
        timeoutMs);
    return byte;
}
} // namespace

class SessionManager : public QObject {
    Q_OBJECT
    QTemporaryDir m_state;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(!g_manager.networkIds.isEmpty(), "the session manager did not start");
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        qputenv("XDG_STATE_HOME", QFile::encodeName(m_state.path()));
        shell::keepPanesWhenTheSessionEnds();
        QCOMPARE(nextReport(10'000), registered);
    }

    void shutdownSaveKeepsThePanes()
    {
        Form1& form = shell::windows::showWindow<Form1>();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.Text1->setText(QStringLiteral("var 会话: integer;"));
        form.Text2->setText(QStringLiteral("begin\r\nend."));
        QVERIFY(QDir(document::kept::folder()).isEmpty());

        const char ask = 1;
        QCOMPARE(::write(g_manager.command, &ask, 1), ssize_t(1));
        QCOMPARE(nextReport(10'000), saved);

        const QStringList copies = document::kept::copiesOldestFirst(document::kept::folder());
        QCOMPARE(copies.size(), 1);
        QFile copy(document::kept::folder() + QLatin1Char('/') + copies.first());
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QVERIFY(copy.readAll().contains(QStringLiteral("var 会话: integer;").toUtf8()));
        // The panes are as they were: the session may yet go on.
        QCOMPARE(form.Text1->text(), QStringLiteral("var 会话: integer;"));
    }

    void cleanupTestCase() { shell::windows::disposeAll(); }
};

// The manager first, so that SESSION_MANAGER names it when Qt starts and connects.
int main(int argc, char** argv)
{
    testing::XvfbDisplay display;
    if (!display.isRunning()) {
        fprintf(stderr, "FAIL: no X display: %s\n", qPrintable(display.error()));
        return 1;
    }
    display.useInThisProcess();
    QTemporaryDir ice;
    // No authority file of the user's is read or written.
    qputenv("ICEAUTHORITY", QFile::encodeName(ice.filePath(QStringLiteral("iceauth"))));
    g_manager = startManager();
    qputenv("SESSION_MANAGER", g_manager.networkIds);
    int rc = 1;
    {
        QApplication app(argc, argv);
        SessionManager tc;
        QTEST_SET_MAIN_SOURCE_PATH
        rc = QTest::qExec(&tc, argc, argv);
    }
    ::close(g_manager.command);
    if (g_manager.pid > 0)
        ::waitpid(g_manager.pid, nullptr, 0);
    return rc;
}
#include "test_x11_session_manager.moc"
