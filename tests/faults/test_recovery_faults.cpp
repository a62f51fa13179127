#include "support/opened_panes.h"

#include "core/kept_copies.h"
#include "core/owner_lock.h"
#include "core/recovery_copy.h"
#include "core/sectioned_source.h"
#include "faults/fault_env.h"
#include "gui/editor_window.h"
#include "gui/pane_recovery.h"
#include "gui/source_pane.h"
#include "gui/window_instance.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

using shell::windows::existing;
namespace recovery = document::recovery;

// An editor that ends without a word (kill -9, a crash, a power cut) loses at most the typing
// of the last seconds: its recovery copy becomes a kept copy at the next start, and a copy cut
// off half-way never replaces a complete one.
namespace {

const QString kTyped = QStringLiteral("begin writeln('typed'); end.");

// Program lines that make about that many bytes.
QString lines(qint64 bytes)
{
    const QString line = QStringLiteral("  writeln('第二十行 hello');\r\n");
    return line.repeated(qMax<qint64>(1, bytes / line.toUtf8().size()));
}

QStringList named(const QString& dir, const QString& pattern)
{
    return QDir(dir).entryList({pattern}, QDir::Files | QDir::Hidden);
}

void say(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// An editor whose user types into the main program pane, then leaves it running.
int typistRole(const QStringList&)
{
    Form1& form = shell::windows::showWindow<Form1>();
    form.activateWindow();
    form.Text2->setFocus();
    QTest::keyClicks(form.Text2, kTyped);
    say("typed");
    return QApplication::exec();
}

// An editor holding a 64 MiB program whose copy has been written once; told to, it writes
// the copy of a changed text.
int bigRole(const QStringList&)
{
    recovery::testing::setDelays(std::chrono::hours(1), std::chrono::hours(1));
    Form1& form = shell::windows::showWindow<Form1>();
    form.Text1->setText(lines(64 << 20));
    form.Text2->setText(QStringLiteral("begin end."));
    document::PaneRecovery* r = document::recoveryOf(form);
    // The first asks for the room, the second writes.
    bool written = false;
    for (int i = 0; i < 2 && !written; ++i) {
        const bool started = r->copyNow();
        QSignalSpy done(&r->file(), &recovery::RecoveryFile::finished);
        if (r->file().writing() && !done.wait(300000))
            return 1;
        written = started && r->file().lastWriteSucceeded();
    }
    if (!written)
        return 1;
    form.Text2->setText(QStringLiteral("begin writeln(2); end."));
    say("ready");
    char go[8];
    if (!std::fgets(go, sizeof go, stdin))
        return 1;
    r->copyNow();
    return QApplication::exec();
}

const bool registered = (faults::registerChildRole(QStringLiteral("typist"), typistRole),
                         faults::registerChildRole(QStringLiteral("big"), bigRole), true);

} // namespace

class RecoveryFaults : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> state;
    QString keptDir() const { return state->filePath(QStringLiteral("korvane/kept")); }
    QString recoveryDir() const { return state->filePath(QStringLiteral("korvane/recovery")); }

    // An editor in a process of its own (and a process group of its own, which its writer
    // joins), once it has said `word`.
    bool start(QProcess& child, const char* role, const QByteArray& word)
    {
        faults::ChildSpec job{QString::fromLatin1(role), {}};
        job.env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        job.env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        child.setProcessEnvironment(job.env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.setChildProcessModifier([] { ::setpgid(0, 0); });
        child.start(faults::childProgram(), faults::childArguments(job));
        if (!child.waitForStarted())
            return false;
        QByteArray said;
        QDeadlineTimer deadline(300000);
        while (!said.contains(word) && child.state() == QProcess::Running &&
               !deadline.hasExpired()) {
            child.waitForReadyRead(1000);
            said += child.readAllStandardOutput();
        }
        return said.contains(word);
    }
    // Kills the editor and its writer, and waits until the system has let go of its lock.
    void killAll(QProcess& child, const QString& lockPath)
    {
        ::kill(-pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished(60000));
        QTRY_VERIFY_WITH_TIMEOUT(document::OwnerLock::takeOver(lockPath) != nullptr, 60000);
    }
    // The next start of the editor.
    void startAgain()
    {
        Form1& form = shell::windows::showWindow<Form1>();
        form.close();
        QTRY_VERIFY(!existing<Form1>());
    }

private Q_SLOTS:
    void init()
    {
        state = std::make_unique<QTemporaryDir>();
        QVERIFY(state->isValid());
        qputenv("XDG_STATE_HOME", QFile::encodeName(state->path()));
    }
    void cleanup()
    {
        if (existing<Form1>())
            existing<Form1>()->close();
        QTRY_VERIFY(!existing<Form1>());
        qunsetenv("XDG_STATE_HOME");
        state.reset();
    }

    // Killed 3 s after the last key, the copy holds every character typed; the next start
    // keeps it under the time it was written.
    void killedSecondsAfterTheLastKey()
    {
        QProcess child;
        QVERIFY(start(child, "typist", "typed"));
        QTest::qWait(3000);
        const QStringList locks = named(recoveryDir(), QStringLiteral("*.lock"));
        QCOMPARE(locks.size(), 1);
        killAll(child, recoveryDir() + QLatin1Char('/') + locks[0]);

        const QStringList copies = named(recoveryDir(), QStringLiteral("*.pas"));
        QCOMPARE(copies.size(), 1);
        const QString copy = recoveryDir() + QLatin1Char('/') + copies[0];
        const ::testing::OpenedPanes read = ::testing::readAsOpen(copy);
        QVERIFY(read.ok());
        QCOMPARE(read.mainText, kTyped);
        const QString keptName = document::kept::fileName(QFileInfo(copy).lastModified());

        startAgain();
        QCOMPARE(named(keptDir(), QStringLiteral("*")), QStringList{keptName});
        const ::testing::OpenedPanes kept =
            ::testing::readAsOpen(keptDir() + QLatin1Char('/') + keptName);
        QCOMPARE(kept.mainText, kTyped);
        QCOMPARE(named(recoveryDir(), QStringLiteral("*")), QStringList());
    }

    // Two editors run at once, each with its own copy: a start never takes the copy of an
    // editor that still runs, and takes it once that editor has gone.
    void aRunningEditorKeepsItsCopy()
    {
        QProcess other;
        QVERIFY(start(other, "typist", "typed"));
        QTRY_COMPARE_WITH_TIMEOUT(named(recoveryDir(), QStringLiteral("*.pas")).size(), 1, 60000);
        const QString othersCopy = named(recoveryDir(), QStringLiteral("*.pas"))[0];

        Form1& form = shell::windows::showWindow<Form1>();
        form.Text1->setFocus();
        QTest::keyClicks(form.Text1, QStringLiteral("var mine: integer;"));
        QTRY_COMPARE_WITH_TIMEOUT(named(recoveryDir(), QStringLiteral("*.pas")).size(), 2, 60000);
        QVERIFY(named(keptDir(), QStringLiteral("*")).isEmpty());
        startAgain(); // ours ends normally; the other still runs
        QCOMPARE(named(recoveryDir(), QStringLiteral("*.pas")), QStringList{othersCopy});
        QCOMPARE(named(keptDir(), QStringLiteral("*.pas")).size(), 1); // ours, kept on closing

        const QStringList locks = named(recoveryDir(), QStringLiteral("*.lock"));
        QCOMPARE(locks.size(), 1);
        killAll(other, recoveryDir() + QLatin1Char('/') + locks[0]);
        startAgain();
        QCOMPARE(named(keptDir(), QStringLiteral("*.pas")).size(), 2);
        QCOMPARE(named(recoveryDir(), QStringLiteral("*")), QStringList());
    }

    // Killed at a random moment while it writes the copy of a 64 MiB text, the editor leaves
    // the previous copy or the new one, each complete, and never a mixture.
    void killedWhileWritingABigCopy()
    {
        const QString reference = state->filePath(QStringLiteral("reference.pas"));
        const auto bytesOf = [&](const QString& mainText) {
            const document::WriteOptions utf8{"UTF-8", true, false};
            return document::writeSectionedSource(reference, lines(64 << 20), mainText, utf8)
                           .failed()
                       ? QByteArray()
                       : faults::bytesOf(reference);
        };
        const QByteArray previous = bytesOf(QStringLiteral("begin end."));
        const QByteArray next = bytesOf(QStringLiteral("begin writeln(2); end."));
        QVERIFY(!previous.isEmpty() && !next.isEmpty());

        int caught = 0;
        const int attempts = 4;
        for (int attempt = 0; attempt < attempts; ++attempt) {
            QProcess child;
            QVERIFY(start(child, "big", "ready"));
            const QStringList locks = named(recoveryDir(), QStringLiteral("*.lock"));
            QCOMPARE(locks.size(), 1);
            const QString base =
                recoveryDir() + QLatin1Char('/') + QFileInfo(locks[0]).completeBaseName();
            // The editor (and the thread it starts to write) runs only when nothing else wants
            // the processor, so that the file grows a little at a time under the watch.
            const sched_param idle{};
            QCOMPARE(::sched_setscheduler(pid_t(child.processId()), SCHED_IDLE, &idle), 0);
            const qint64 killAt = qint64(
                double(next.size()) * (0.05 + 0.9 * QRandomGenerator::global()->generateDouble()));
            child.write("go\n");
            QVERIFY(child.waitForBytesWritten());
            // The file being written grows: the new one beside the copy, or the copy itself
            // if it were written over.
            const QByteArray copy = QFile::encodeName(base + QStringLiteral(".pas"));
            QDeadlineTimer deadline(60000);
            bool during = false;
            while (!deadline.hasExpired() && !during) {
                const qint64 size = faults::fileBeingWritten(child.processId(), recoveryDir());
                struct stat st {};
                during = (size >= killAt && size <= next.size()) ||
                         (::stat(copy.constData(), &st) == 0 && st.st_size >= killAt &&
                          st.st_size < previous.size());
                if (!during && size < 0 && faults::bytesOf(base + QStringLiteral(".pas")) == next)
                    break; // written before the watch saw it
            }
            killAll(child, base + QStringLiteral(".lock"));
            caught += during;
            const QByteArray left = faults::bytesOf(base + QStringLiteral(".pas"));
            QVERIFY2(left == previous || left == next,
                     qPrintable(QStringLiteral("the copy holds %1 bytes, neither the previous %2 "
                                               "nor the new %3")
                                    .arg(left.size())
                                    .arg(previous.size())
                                    .arg(next.size())));
        }
        qInfo("%d of %d kills came while the copy was written", caught, attempts);
        QVERIFY2(caught > 0, "every copy was written before it could be interrupted");

        // The next start keeps each, whole, and clears what the writers left.
        startAgain();
        const QStringList kept = named(keptDir(), QStringLiteral("*.pas"));
        QCOMPARE(kept.size(), attempts);
        for (const QString& name : kept) {
            const QByteArray bytes = faults::bytesOf(keptDir() + QLatin1Char('/') + name);
            QVERIFY(bytes == previous || bytes == next);
        }
        QCOMPARE(named(recoveryDir(), QStringLiteral("*")), QStringList());
    }
};

KORVANE_FAULT_TEST_MAIN(RecoveryFaults)
#include "test_recovery_faults.moc"
