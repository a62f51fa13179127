#include "core/sectioned_source.h"
#include "faults/fault_env.h"
#include "gui/common_dialog.h"
#include "gui/editor_window.h"
#include "gui/source_pane.h"
#include "gui/window_instance.h"
#include "support/message_catcher.h"

#include <QAction>
#include <QApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <QScopeGuard>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using shell::windows::existing;

// Saving where the system gets in the way. Whatever fails, the old file keeps every byte, the
// panes keep their text, savemun stays enabled (nothing was saved) and the message names the
// file and the system's reason.
namespace {
const QByteArray oldBytes = "{This program was edited by Korvane yu yan bian ji qi.}\r\n{head}\r\n"
                            "program old;\r\n{main}\r\nbegin end.\r\n";

// Program lines that make about that many bytes on disk.
QString lines(qint64 bytes)
{
    const QString line = QStringLiteral("  writeln('第二十行 hello');\r\n");
    return line.repeated(qMax<qint64>(1, bytes / line.toUtf8().size()));
}

// Puts the process on one processor of those this one may use and lets it run there only
// when nothing else wants to. Pinned to the same one and never sleeping, the watcher then
// sees the save's files grow a little at a time. False with the reason in *why.
bool slowDown(qint64 pid, QString* why)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
        *why = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    int cpu = 0;
    while (cpu < CPU_SETSIZE && !CPU_ISSET(cpu, &allowed))
        ++cpu;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    const sched_param idle{};
    if (::sched_setaffinity(pid_t(pid), sizeof one, &one) != 0 ||
        ::sched_setaffinity(0, sizeof one, &one) != 0 ||
        ::sched_setscheduler(pid_t(pid), SCHED_IDLE, &idle) != 0) {
        *why = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
}

void restoreAffinity(const cpu_set_t& mask)
{
    ::sched_setaffinity(0, sizeof mask, &mask);
}

// Every entry below a folder with its size and a digest of its bytes (folders as a mark), to
// see that nothing else was written or left behind.
QMap<QString, QString> snapshot(const QString& dir)
{
    QMap<QString, QString> entries;
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        const QByteArray bytes = QFileInfo(p).isDir() ? QByteArray() : faults::bytesOf(p);
        entries.insert(
            QDir(dir).relativeFilePath(p),
            QFileInfo(p).isDir()
                ? QStringLiteral("folder")
                : QStringLiteral("%1 bytes, sha1 %2")
                      .arg(bytes.size())
                      .arg(QString::fromLatin1(
                          QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex())));
    }
    return entries;
}

// Fills the file system, then leaves the given room free again.
bool fill(const QString& dir, qint64 room = 0)
{
    QFile filler(dir + QStringLiteral("/filler"));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    const QByteArray block(4096, 'f');
    while (filler.write(block) == block.size()) {
    }
    return filler.size() > room && filler.resize(filler.size() - room);
}

bool setImmutable(const QString& path, bool on)
{
    return QProcess::execute(QStringLiteral("chattr"),
                             {on ? QStringLiteral("+i") : QStringLiteral("-i"), path}) == 0;
}

const qint64 bigSize = 64 << 20;

// The child that is killed while it saves: a hidden main window saving a 64 MB program, once
// the watcher says so on its input. With "hide-proc" it saves as on a system without /proc,
// where its new file cannot be made unnamed first: it gets a name as soon as it is made.
int saveBigRole(const QStringList& args)
{
    const QString target = args.value(0);
    if (args.value(1) == QLatin1String("hide-proc") &&
        ::mount("tmpfs", "/proc", "tmpfs", 0, nullptr) != 0)
        return 96;
    shell::testing::setDialogAnswerer(
        [target](shell::CommonDialog::Mode, const shell::CommonDialog&) {
            return std::optional<QString>(target);
        });
    Form1& form = shell::windows::the<Form1>();
    form.Text1->setText(lines(bigSize));
    std::printf("ready\n");
    std::fflush(stdout);
    char go[8];
    if (!std::fgets(go, sizeof go, stdin))
        return 1;
    form.savemun->trigger();
    return 0;
}
const bool registered = (faults::registerChildRole(QStringLiteral("save-big"), saveBigRole), true);
} // namespace

class SaveFaults : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> base;
    QStringList mounted;
    QStringList immutable;

    QString mountSmall(const char* name, qint64 size, bool ext2 = false)
    {
        return mountSmallOf(ext2 ? "ext2" : "tmpfs", name, size);
    }
    QString mountSmallOf(const char* type, const char* name, qint64 size)
    {
        if (const QString why = faults::whyNoMounts(); !why.isEmpty())
            return {};
        const QString dir = base->filePath(QLatin1String(name));
        const QString image = dir + QStringLiteral(".img");
        QString why;
        const bool ok = QDir().mkpath(dir) &&
                        (qstrcmp(type, "ext2") == 0    ? faults::mountExt2(image, dir, size, &why)
                         : qstrcmp(type, "btrfs") == 0 ? faults::mountBtrfs(image, dir, size, &why)
                                                       : faults::mountTmpfs(dir, size, &why));
        if (!ok) {
            qWarning("cannot mount: %s", qPrintable(why));
            return {};
        }
        mounted.append(dir);
        return dir;
    }

private Q_SLOTS:
    void init()
    {
        base = std::make_unique<QTemporaryDir>();
        QVERIFY(base->isValid());
        // Copies of old bytes kept for the user go here, where the test sees them all.
        qputenv("XDG_STATE_HOME", QFile::encodeName(base->filePath(QStringLiteral("state"))));
    }
    void cleanup()
    {
        shell::testing::setDialogAnswerer({});
        for (const QString& p : std::as_const(immutable))
            setImmutable(p, false);
        immutable.clear();
        for (const QString& dir : std::as_const(mounted))
            faults::unmount(dir);
        mounted.clear();
        for (QWidget* w : QApplication::topLevelWidgets())
            w->close();
        QTRY_VERIFY(!existing<Form1>());
        base.reset();
    }

    void saveFails_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("needsMounts");
        const QString full = shell::messages::systemReason(ENOSPC);
        QTest::newRow("file system full") << "full" << full << true;
        QTest::newRow("file system full, folder takes no new files")
            << "full-fixed-folder" << full << true;
        // The write takes what fits and then stops short.
        QTest::newRow("file system nearly full") << "nearly-full" << full << true;
        // No fallocate to reserve the room: the in-place write must find it another way.
        QTest::newRow("ext2 full, folder takes no new files")
            << "full-fixed-folder-ext2" << full << true;
        QTest::newRow("ext2 nearly full, folder takes no new files")
            << "nearly-full-fixed-folder-ext2" << full << true;
        QTest::newRow("read-only folder")
            << "read-only" << shell::messages::systemReason(EROFS) << true;
        QTest::newRow("folder removed after the dialog")
            << "folder-gone" << shell::messages::systemReason(ENOENT) << false;
        QTest::newRow("target replaced by a folder")
            << "target-is-folder" << QStringLiteral("文件夹") << false;
    }

    void saveFails()
    {
        QFETCH(QString, fault);
        QFETCH(QString, reason);
        QFETCH(bool, needsMounts);
        if (needsMounts && !faults::whyNoMounts().isEmpty())
            QSKIP(qPrintable(QStringLiteral("needs a file system of its own: ") +
                             faults::whyNoMounts()));

        // The folder the user saves into; on a small file system of its own where the fault
        // needs one.
        const bool ext2 = fault.endsWith(QLatin1String("-ext2"));
        QString folder = needsMounts ? mountSmall("fs", ext2 ? 2 << 20 : 512 << 10, ext2)
                                     : base->filePath("work");
        QVERIFY(!folder.isEmpty());
        const bool fixedFolder = fault.contains(QLatin1String("fixed-folder"));
        if (fixedFolder)
            folder += QStringLiteral("/fixed");
        QVERIFY(QDir().mkpath(folder));
        const QString target = folder + QStringLiteral("/old.pas");
        QVERIFY(faults::writeBytes(target, oldBytes));

        std::function<void()> betweenDialogAndWrite = [] {};
        QString comparedFolder = folder;
        if (fault.startsWith(QLatin1String("full")) || fault.startsWith(QLatin1String("nearly"))) {
            QVERIFY(fill(folder, fault.startsWith(QLatin1String("nearly")) ? 64 << 10 : 0));
            if (fixedFolder) {
                QVERIFY2(setImmutable(folder, true), "chattr +i");
                immutable.append(folder);
            }
        } else if (fault == QLatin1String("read-only")) {
            QString why;
            QVERIFY2(faults::remountReadOnly(folder, &why), qPrintable(why));
        } else if (fault == QLatin1String("folder-gone")) {
            comparedFolder = base->filePath("moved");
            betweenDialogAndWrite = [folder, comparedFolder] {
                QVERIFY(QDir().rename(folder, comparedFolder));
            };
        } else if (fault == QLatin1String("target-is-folder")) {
            betweenDialogAndWrite = [target] {
                QVERIFY(QFile::remove(target));
                QVERIFY(QDir().mkdir(target));
                QVERIFY(faults::writeBytes(target + QStringLiteral("/inside.pas"), oldBytes));
            };
        }

        Form1& form = shell::windows::showWindow<Form1>();
        const QString declaration = lines(1 << 20);
        const QString mainText = QStringLiteral("begin\r\n  writeln(1);\r\nend.");
        form.Text1->setText(declaration);
        form.Text2->setText(mainText);
        QVERIFY(form.savemun->isEnabled());

        QMap<QString, QString> before;
        shell::testing::setDialogAnswerer(
            [&](shell::CommonDialog::Mode mode, const shell::CommonDialog&) {
                if (mode != shell::CommonDialog::Mode::Save)
                    return std::optional<QString>();
                betweenDialogAndWrite();
                before = snapshot(comparedFolder);
                return std::optional<QString>(target);
            });
        MessageCatcher messages;
        form.savemun->trigger();

        QCOMPARE(snapshot(comparedFolder), before);
        QCOMPARE(messages.texts().size(), 1);
        const QString told = messages.texts().first();
        QVERIFY2(told.contains(QDir::toNativeSeparators(target)), qPrintable(told));
        QVERIFY2(told.contains(reason, Qt::CaseInsensitive), qPrintable(told));
        QCOMPARE(form.Text1->text(), declaration);
        QCOMPARE(form.Text2->text(), mainText);
        QVERIFY(form.savemun->isEnabled());
        if (fault == QLatin1String("folder-gone"))
            QVERIFY(!QFileInfo::exists(folder));
    }

    // A file written in place (a second name, or a folder that takes no new files) on a disk
    // that runs out of room half-way: overwriting needs new blocks on a copy-on-write disk
    // even where fallocate found the old ones. The old bytes are copied first and put back.
    void inPlaceWriteUndone_data()
    {
        QTest::addColumn<QString>("fs");
        QTest::addColumn<bool>("linked");      // a second name: written in place
        QTest::addColumn<bool>("fixedFolder"); // no new files: written in place, copy elsewhere
        QTest::addColumn<qint64>("room");      // left free on the disk
        QTest::addColumn<QString>("outcome");
        // Cloned beside and cloned back: no room needed for either.
        QTest::newRow("btrfs nearly full, second name: put back")
            << "btrfs" << true << false << qint64(256 << 10) << "restored";
        // The copy lies on another disk; writing it back needs the room that was missing.
        QTest::newRow("btrfs nearly full, folder takes no new files: copy kept")
            << "btrfs" << false << true << qint64(256 << 10) << "damaged";
        // The new text would fit in the old blocks, but there is no room for the copy.
        QTest::newRow("tmpfs full, second name: no room for the copy")
            << "tmpfs" << true << false << qint64(0) << "refused";
    }
    void inPlaceWriteUndone()
    {
        QFETCH(QString, fs);
        QFETCH(bool, linked);
        QFETCH(bool, fixedFolder);
        QFETCH(qint64, room);
        QFETCH(QString, outcome);
        if (!faults::whyNoMounts().isEmpty())
            QSKIP(qPrintable(QStringLiteral("needs a file system of its own: ") +
                             faults::whyNoMounts()));
        const bool btrfs = fs == QLatin1String("btrfs");
        // The smallest btrfs with data and metadata apart, as on any real disk.
        const QString disk = mountSmallOf(btrfs ? "btrfs" : "tmpfs", "fs",
                                          btrfs ? qint64(128) << 20 : qint64(4) << 20);
        QVERIFY(!disk.isEmpty());
        const QString folder = disk + QStringLiteral("/work");
        QVERIFY(QDir().mkpath(folder));
        const QString target = folder + QStringLiteral("/old.pas");
        const QString other = folder + QStringLiteral("/other-name.pas");
        // Longer than the new text, so that fallocate finds every block it asks for.
        QByteArray old;
        for (int i = 0; old.size() < (1 << 20) + 8192; ++i)
            old += QByteArray("  writeln('old line ") + QByteArray::number(i) + "');\r\n";
        QVERIFY(faults::writeBytes(target, old));
        if (linked)
            QCOMPARE(
                ::link(QFile::encodeName(target).constData(), QFile::encodeName(other).constData()),
                0);
        ::sync();
        QVERIFY(fill(disk, room));
        if (fixedFolder) {
            QVERIFY2(setImmutable(folder, true), "chattr +i");
            immutable.append(folder);
        }

        Form1& form = shell::windows::showWindow<Form1>();
        const QString declaration = lines(1 << 20);
        form.Text1->setText(declaration);
        shell::testing::setDialogAnswerer(
            [&](shell::CommonDialog::Mode mode, const shell::CommonDialog&) {
                return mode == shell::CommonDialog::Mode::Save ? std::optional<QString>(target)
                                                               : std::optional<QString>();
            });
        const QMap<QString, QString> before = snapshot(folder);
        MessageCatcher messages;
        form.savemun->trigger();

        QCOMPARE(messages.texts().size(), 1);
        const QString told = messages.texts().first();
        QVERIFY2(told.contains(QDir::toNativeSeparators(target)), qPrintable(told));
        QVERIFY2(told.contains(shell::messages::systemReason(ENOSPC)), qPrintable(told));
        QCOMPARE(form.Text1->text(), declaration);
        QVERIFY(form.savemun->isEnabled());
        const QString kept = base->filePath(QStringLiteral("state/korvane/in-place"));
        const QStringList copies = QDir(kept).entryList(QDir::Files | QDir::Hidden);
        if (outcome == QLatin1String("damaged")) {
            // Bytes changed: the user is sent to the complete old text, never told that
            // nothing was written.
            QVERIFY2(!told.contains(QStringLiteral("没有写入")), qPrintable(told));
            QCOMPARE(copies.size(), 1);
            const QString copy = kept + QLatin1Char('/') + copies.first();
            QVERIFY2(told.contains(QDir::toNativeSeparators(copy)), qPrintable(told));
            QVERIFY(copies.first().startsWith(QStringLiteral("old.pas.korvane-old-")));
            QCOMPARE(faults::bytesOf(copy), old);
            QVERIFY(faults::bytesOf(target) != old);
        } else {
            QVERIFY2(told.contains(QStringLiteral("没有写入")), qPrintable(told));
            QCOMPARE(snapshot(folder), before);
            QCOMPARE(faults::bytesOf(target), old);
            if (linked)
                QCOMPARE(faults::bytesOf(other), old);
            QCOMPARE(copies, QStringList());
        }
    }

    // Where a new file cannot be made unnamed (here: no /proc), a killed save leaves it behind
    // under a name of ours. The next save into the folder removes it; a save that is still
    // writing keeps its own file and finishes.
    void leftoverOfKilledSaveGoes()
    {
        if (!faults::whyNoMounts().isEmpty())
            QSKIP(qPrintable(QStringLiteral("needs a mount namespace to hide /proc: ") +
                             faults::whyNoMounts()));
        const QString folder = base->filePath("work");
        QVERIFY(QDir().mkpath(folder));
        const QString reference = base->filePath("reference.pas");
        QVERIFY(!document::writeSectionedSource(reference, lines(bigSize), QString()).failed());
        const QByteArray newBytes = faults::bytesOf(reference);
        const auto ours = [&] {
            return QDir(folder).entryList({QStringLiteral(".korvane-*")},
                                          QDir::Files | QDir::Hidden | QDir::System);
        };

        cpu_set_t mask;
        QCOMPARE(::sched_getaffinity(0, sizeof mask, &mask), 0);
        const auto restore = qScopeGuard([&] { restoreAffinity(mask); });
        // Starts a save of the big program into the target and returns once its new file
        // holds part of the new bytes, the save slowed down to be caught there.
        const auto caughtSaving = [&](QProcess& child, const QString& target) {
            if (!faults::writeBytes(target, oldBytes))
                return false;
            faults::ChildSpec job{QStringLiteral("save-big"),
                                  {target, QStringLiteral("hide-proc")}};
            job.env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            job.env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
            child.setProcessEnvironment(job.env);
            child.start(faults::childProgram(), faults::childArguments(job));
            if (!child.waitForStarted() || !child.waitForReadyRead(120000))
                return false;
            child.write("go\n");
            child.waitForBytesWritten();
            const pid_t pid = pid_t(child.processId());
            bool slowed = false;
            QDeadlineTimer deadline(120000);
            while (child.state() == QProcess::Running && !deadline.hasExpired()) {
                const qint64 size = faults::fileBeingWritten(pid, folder);
                QString why;
                if (size >= 0 && !slowed && !(slowed = slowDown(pid, &why)))
                    qWarning("%s", qPrintable(why));
                if (size > oldBytes.size() && size < newBytes.size())
                    return true;
                QCoreApplication::processEvents();
            }
            return false;
        };

        QProcess killed;
        QVERIFY2(caughtSaving(killed, folder + QStringLiteral("/a.pas")), "save not caught");
        ::kill(pid_t(killed.processId()), SIGKILL);
        QVERIFY(killed.waitForFinished(60000));
        restoreAffinity(mask);
        const QStringList leftover = ours();
        QCOMPARE(leftover.size(), 1);

        QProcess running;
        QVERIFY2(caughtSaving(running, folder + QStringLiteral("/b.pas")), "save not caught");
        const pid_t pid = pid_t(running.processId());
        ::kill(pid, SIGSTOP);
        const auto finish = qScopeGuard([&] {
            ::kill(pid, SIGCONT);
            running.kill();
            running.waitForFinished(60000);
        });
        restoreAffinity(mask);
        const sched_param normal{};
        QCOMPARE(::sched_setscheduler(pid, SCHED_OTHER, &normal), 0);
        QStringList stillWritten = ours();
        stillWritten.removeOne(leftover.first());
        QCOMPARE(stillWritten.size(), 1);

        // The user saves another program into the same folder.
        Form1& form = shell::windows::showWindow<Form1>();
        form.Text1->setText(QStringLiteral("var a;"));
        const QString mine = folder + QStringLiteral("/c.pas");
        shell::testing::setDialogAnswerer(
            [&](shell::CommonDialog::Mode, const shell::CommonDialog&) {
                return std::optional<QString>(mine);
            });
        MessageCatcher messages;
        form.savemun->trigger();
        QCOMPARE(messages.texts(), QStringList());
        QVERIFY(QFileInfo::exists(mine));
        QCOMPARE(ours(), stillWritten);

        ::kill(pid, SIGCONT);
        QVERIFY(running.waitForFinished(120000));
        QCOMPARE(running.exitCode(), 0);
        QCOMPARE(faults::bytesOf(folder + QStringLiteral("/b.pas")), newBytes);
        QCOMPARE(ours(), QStringList());
    }

    // Killed in the middle of a save, the program leaves the old file whole: the new text
    // goes to a file of its own and replaces the old one only once complete.
    void killedWhileWriting()
    {
        const QString folder = base->filePath("work");
        QVERIFY(QDir().mkpath(folder));
        const QString target = folder + QStringLiteral("/old.pas");
        // What the save writes when it is not interrupted, byte for byte.
        const QString reference = base->filePath("reference.pas");
        QVERIFY(!document::writeSectionedSource(reference, lines(bigSize), QString()).failed());
        const QByteArray newBytes = faults::bytesOf(reference);
        QVERIFY(newBytes.size() > (32 << 20));

        cpu_set_t mask;
        QCOMPARE(::sched_getaffinity(0, sizeof mask, &mask), 0);
        const auto restore = qScopeGuard([&] { restoreAffinity(mask); });
        bool killedMidway = false;
        for (int attempt = 0; attempt < 5 && !killedMidway; ++attempt) {
            QVERIFY(faults::writeBytes(target, oldBytes));
            QProcess child;
            faults::ChildSpec job{QStringLiteral("save-big"), {target}};
            job.env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            job.env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
            child.setProcessEnvironment(job.env);
            child.start(faults::childProgram(), faults::childArguments(job));
            QVERIFY(child.waitForStarted());
            QVERIFY(child.waitForReadyRead(120000));
            child.write("go\n");
            QVERIFY(child.waitForBytesWritten());
            // Watch the child until it opens a file in that folder for writing, slow it down
            // then, and kill it once such a file holds part of the new bytes (more than the
            // old file, less than the new one).
            const pid_t pid = pid_t(child.processId());
            bool slowed = false;
            QDeadlineTimer deadline(120000);
            while (child.state() == QProcess::Running && !deadline.hasExpired()) {
                const qint64 size = faults::fileBeingWritten(pid, folder);
                if (size >= 0 && !slowed) {
                    QString why;
                    QVERIFY2(slowDown(pid, &why), qPrintable(why));
                    slowed = true;
                }
                if (size > oldBytes.size() && size < newBytes.size()) {
                    ::kill(pid, SIGKILL);
                    killedMidway = true;
                    break;
                }
                QCoreApplication::processEvents();
            }
            restoreAffinity(mask);
            child.waitForFinished(60000);
            const QByteArray after = faults::bytesOf(target);
            if (killedMidway)
                QVERIFY2(after == oldBytes || after == newBytes,
                         qPrintable(QStringLiteral("old.pas holds %1 bytes, neither the old %2 "
                                                   "nor the new %3")
                                        .arg(after.size())
                                        .arg(oldBytes.size())
                                        .arg(newBytes.size())));
            else
                QVERIFY2(after == newBytes, "a save that finished left other bytes");
        }
        // Slowed down like this the save is always caught; when it is not, the watch no
        // longer sees what the save writes, and the test would prove nothing.
        QVERIFY2(killedMidway, "every save finished before it could be interrupted");
    }
};

KORVANE_FAULT_TEST_MAIN(SaveFaults)
#include "test_save_faults.moc"
