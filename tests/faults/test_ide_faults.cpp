/*
 * Drives the run command and the stored program path through the real windows while folders,
 * mounts or permissions refuse them, then checks the message, the bytes on disk and which programs
 * started. A fresh temporary folder holds each test's settings, the recording IDE and its log, and
 * the environment variables set before each test point the program there. Faults that need a file
 * system of their own use a small tmpfs, and those that root would not feel run in a child process
 * as "nobody", which reports through its standard output. The program under test reads its folders
 * from the environment, so the variables must be set before the window or command that uses them.
 */
#include "core/ide_setting.h"
#include "faults/fault_env.h"
#include "gui/common_dialog.h"
#include "gui/editor_window.h"
#include "gui/ide_location_window.h"
#include "gui/source_pane.h"
#include "gui/window_instance.h"
#include "support/message_catcher.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using shell::windows::existing;

// The run command's temporary file and the stored IDE path, when the system is against them.
namespace {
// Planted as defu.pas before a refused run. It differs from anything the test types into the
// panes, so a single overwritten byte shows in the comparison.
const QByteArray oldRunFile = "{an earlier run}\r\n";

// The first argument of every start the recording IDE logged.
QStringList startedOn(const QString& log)
{
    QStringList files;
    // There is one log file for each start, so the length of the returned list is also the number
    // of starts.
    for (const QString& name : QDir(log).entryList({QStringLiteral("*.args")}, QDir::Files)) {
        const QList<QByteArray> lines = faults::bytesOf(log + QLatin1Char('/') + name).split('\n');
        // The second line of a log holds the first argument. value() gives an empty entry when
        // that line is absent, so a start without arguments still counts as a start and fails the
        // comparison.
        files.append(QFile::decodeName(lines.value(1)));
    }
    return files;
}

// The child that reads the setting as an unprivileged user.
int readSettingRole(const QStringList&)
{
    // The brackets make an empty result visible: a path of "/usr/bin/fp" would print as
    // "[/usr/bin/fp][/usr/bin/fp]", two empty ones as "[][]", and a child that died before this
    // line prints nothing at all.
    std::fputs(qPrintable(QStringLiteral("[%1][%2]")
                              .arg(ide::readIdePath(), shell::windows::the<Form4>().Text1->text())),
               stdout);
    return 0;
}
// The child that stores its first argument as the IDE path as an unprivileged user, and
// prints how that came out.
int storeSettingRole(const QStringList& args)
{
    // The outcome travels as two numbers, the failure's kind and its system error, because the
    // parent sees only the child's output. settingsFolderTakingNoNewFiles() builds the same form
    // from the enum and EACCES to compare.
    const document::Failure stored = ide::storeIdePath(args.value(0));
    std::fputs(qPrintable(QStringLiteral("%1 %2").arg(int(stored.kind)).arg(stored.error)), stdout);
    return 0;
}
// The comma expression registers both roles while the globals are initialised, before main() asks
// whether this process is a child. Registered any later, a child would not find its role.
const bool registered =
    (faults::registerChildRole(QStringLiteral("read-setting"), readSettingRole),
     faults::registerChildRole(QStringLiteral("store-setting"), storeSettingRole), true);
} // namespace

// Every slot starts from the state init() builds and leaves its windows and mounts to cleanup(). A
// slot that changes a variable init() does not set again, such as HOME or XDG_RUNTIME_DIR, has to
// put it back or unset it itself.
class IdeFaults : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> base;
    QString config, log, fakeIde;
    // Folders with a tmpfs on them, in the order they were mounted. cleanup() unmounts them before
    // the temporary folder is deleted.
    QStringList mounted;

    QString mountSmall(const QString& dir, qint64 size)
    {
        QString why;
        // A failed mount hands back the system's reason, so a caller's QCOMPARE with an empty
        // QString prints it.
        if (!QDir().mkpath(dir) || !faults::mountTmpfs(dir, size, &why))
            return why;
        // Noted only after the mount succeeded, so cleanup() does not unmount a folder that was
        // never mounted.
        mounted.append(dir);
        return {};
    }

private Q_SLOTS:
    void init()
    {
        base = std::make_unique<QTemporaryDir>();
        QVERIFY(base->isValid());
        config = base->filePath(QStringLiteral("config"));
        log = base->filePath(QStringLiteral("log"));
        QVERIFY(QDir().mkpath(config) && QDir().mkpath(log));
        // From here on the program's settings live in this test's folder, so the user's own
        // settings are neither read nor changed.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
        qputenv("FAKE_IDE_LOG_DIR", QFile::encodeName(log));
        fakeIde = base->filePath(QStringLiteral("ide"));
        // QFile::copy carries the permissions over, so the copy can be executed. A copy in the
        // temporary folder also gives each test a program path of its own to store and look for.
        QVERIFY(QFile::copy(QStringLiteral(FAKE_IDE), fakeIde));
    }
    void cleanup()
    {
        // An answerer left behind by a test that failed midway would otherwise answer the next
        // test's dialogs.
        shell::testing::setDialogAnswerer({});
        for (QWidget* w : QApplication::topLevelWidgets())
            w->close();
        // Windows go away through the event loop, not at close(), so this waits until both are
        // gone. Otherwise the next test could be handed a window that still shows this test's
        // text.
        QTRY_VERIFY(!existing<Form1>() && !existing<Form4>());
        for (const QString& dir : std::as_const(mounted))
            faults::unmount(dir);
        mounted.clear();
        // Comes after the unmounting: the folder is removed with its contents, and a folder that
        // is still a mount point cannot be removed.
        base.reset();
    }

    // Each refusal: a message naming the folder or file and the reason, the earlier run's file
    // untouched, nothing written anywhere else, and no IDE started.
    void runRefused_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("reason");
        QTest::newRow("folder is a symbolic link") << "link"
                                                   << "符号链接";
        QTest::newRow("folder owned by another user") << "foreign"
                                                      << "其他用户";
        QTest::newRow("folder open to the group") << "group"
                                                  << "其他用户可以访问";
        QTest::newRow("folder open to others") << "others"
                                               << "其他用户可以访问";
        QTest::newRow("file system full") << "full" << shell::messages::systemReason(ENOSPC);
        QTest::newRow("file system read-only")
            << "read-only" << shell::messages::systemReason(EROFS);
    }

    // Builds the faulty folder, presses the run button, and checks the message and the folder. The
    // same window then runs again from a sound folder, which shows that a refusal does not leave
    // the command unusable.
    void runRefused()
    {
        QFETCH(QString, fault);
        QFETCH(QString, reason);
        const bool needsMounts =
            fault == QLatin1String("full") || fault == QLatin1String("read-only");
        if (needsMounts && !faults::whyNoMounts().isEmpty())
            QSKIP(qPrintable(QStringLiteral("needs a file system of its own: ") +
                             faults::whyNoMounts()));
        if (fault == QLatin1String("foreign") && faults::nobodyUid() < 0)
            QSKIP("giving a folder to another user needs root and a user \"nobody\"");

        const QString runtime = base->filePath(QStringLiteral("runtime"));
        QVERIFY(QDir().mkpath(runtime));
        // The tmpfs covers the whole runtime folder and must be mounted before "korvane" is made
        // in it; mounted later, it would hide that folder. Its size is 256 << 10 = 262144 bytes.
        if (needsMounts)
            QCOMPARE(mountSmall(runtime, 256 << 10), QString());
        const QString folder = runtime + QStringLiteral("/korvane");
        // Where a planted link points: the place nothing may be written to.
        const QString elsewhere = base->filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(elsewhere));
        QVERIFY(faults::writeBytes(elsewhere + QStringLiteral("/defu.pas"), oldRunFile));
        // The link's target has the mode of an acceptable folder, so the link itself is the only
        // thing left to refuse.
        QVERIFY(::chmod(QFile::encodeName(elsewhere).constData(), 0700) == 0);

        QString watched = folder; // the folder whose contents must stay as they are
        if (fault == QLatin1String("link")) {
            QVERIFY(QFile::link(elsewhere, folder));
            watched = elsewhere;
        } else {
            QVERIFY(QDir().mkdir(folder));
            QVERIFY(faults::writeBytes(folder + QStringLiteral("/defu.pas"), oldRunFile));
            const QByteArray native = QFile::encodeName(folder);
            // Each row breaks one rule only. 0770 lets the group in, 0705 lets others list and
            // enter but not the group, and the remaining rows keep 0700 so that the owner or the
            // file system is the sole fault.
            const mode_t mode = fault == QLatin1String("group")    ? 0770
                                : fault == QLatin1String("others") ? 0705
                                                                   : 0700;
            QVERIFY(::chmod(native.constData(), mode) == 0);
            if (fault == QLatin1String("foreign"))
                QVERIFY(::chown(native.constData(), uid_t(faults::nobodyUid()),
                                gid_t(faults::nobodyGid())) == 0);
            // Unbuffered, so each write reaches the file system and a full one shows at once as a
            // short or failed write, which ends the loop. With buffering, write() would go on
            // accepting bytes that have no room.
            if (fault == QLatin1String("full")) {
                QFile filler(folder + QStringLiteral("/filler"));
                QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
                while (filler.write(QByteArray(4096, 'f')) == 4096) {
                }
            }
            // Done last, as the folder and the earlier run's file have to be written first.
            if (fault == QLatin1String("read-only")) {
                QString why;
                QVERIFY2(faults::remountReadOnly(runtime, &why), qPrintable(why));
            }
        }
        // Taken after the filler is in place and with hidden entries included, so a temporary file
        // left by the refused run would show up as a difference.
        const QStringList entriesBefore =
            QDir(watched).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);

        // The settings folder lies outside the faulty mount, so storing the path succeeds and the
        // run fails for its own folder alone.
        QVERIFY(!ide::storeIdePath(fakeIde).failed());
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        Form1& form = shell::windows::showWindow<Form1>();
        // 18 characters times 20000 make 360000 bytes, more than the 262144 of the whole tmpfs, so
        // the text cannot fit in the "full" row whatever space the filler leaves.
        form.Text1->setText(QStringLiteral("var big: string;\r\n").repeated(20000));
        form.Text2->setText(QStringLiteral("begin end."));
        {
            MessageCatcher messages;
            form.C1[3]->click();
            QCOMPARE(messages.texts().size(), 1);
            const QString told = messages.texts().first();
            QVERIFY2(told.contains(folder), qPrintable(told));
            QVERIFY2(told.contains(reason), qPrintable(told));
        }
        QCOMPARE(faults::bytesOf(watched + QStringLiteral("/defu.pas")), oldRunFile);
        QCOMPARE(QDir(watched).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 entriesBefore);

        // A run from a sound folder starts the IDE once. Had the refused run started it too,
        // its start would be logged as well, and on the refused file.
        const QString sound = base->filePath(QStringLiteral("sound"));
        // Only the outer folder is made here. The run has to create "korvane" inside it, as the
        // expected path below shows.
        QVERIFY(QDir().mkpath(sound));
        QVERIFY(::chmod(QFile::encodeName(sound).constData(), 0700) == 0);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(sound));
        form.C1[3]->click();
        // The IDE is a separate process that writes its log in its own time, so the comparison is
        // retried until the entry appears.
        QTRY_COMPARE(startedOn(log), QStringList{sound + QStringLiteral("/korvane/defu.pas")});
        qunsetenv("XDG_RUNTIME_DIR");
    }

    // Without a runtime folder the run's folder goes under the cache folder, which a read-only
    // home cannot take: the reason is the refused mkdir, not the missing folder it leaves.
    void runWithReadOnlyHome()
    {
        if (!faults::whyNoMounts().isEmpty())
            QSKIP(qPrintable(QStringLiteral("needs a read-only file system of its own: ") +
                             faults::whyNoMounts()));
        const QString home = base->filePath(QStringLiteral("home"));
        QCOMPARE(mountSmall(home, 64 << 10), QString());
        QString why;
        QVERIFY2(faults::remountReadOnly(home, &why), qPrintable(why));
        const QByteArray oldHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(home));
        // Both variables must be absent: the first would supply a runtime folder, the second a
        // cache folder outside the read-only home.
        qunsetenv("XDG_RUNTIME_DIR");
        qunsetenv("XDG_CACHE_HOME");
        // XDG_CONFIG_HOME still names the writable folder from init(), so the setting can be
        // stored although HOME takes no writes.
        QVERIFY(!ide::storeIdePath(fakeIde).failed());
        Form1& form = shell::windows::showWindow<Form1>();
        MessageCatcher messages;
        form.C1[3]->click();
        // Restored before the checks, since a failing QCOMPARE returns from the slot and would
        // leave later tests with a home that no longer exists.
        qputenv("HOME", oldHome);
        QCOMPARE(messages.caught.size(), 1u);
        const document::Failure& told = messages.caught.front().failure;
        QCOMPARE(told.kind, document::FailureKind::System);
        // ENOENT here would mean that the failed mkdir was passed over and only the later use of
        // the missing folder was reported.
        QCOMPARE(told.error, EROFS);
        QCOMPARE(told.path, home + QStringLiteral("/.cache/korvane"));
    }

    // A settings file that cannot be read, or makes no sense, reads as an empty path.
    void unreadableSettingIsEmpty_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // The length is spelled out because the bytes contain NULs; measured as a C string, the
        // data would end at the first one.
        QTest::newRow("garbled bytes") << QByteArray("\xff\xfe[pas\x00cal\nby\x01=\xc0/usr/bin/fp\r"
                                                     "[[[=\n\x00\x00",
                                                     33);
        QTest::newRow("NUL bytes") << QByteArray(4096, '\0');
    }
    void unreadableSettingIsEmpty()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(faults::writeBytes(config + QStringLiteral("/qmr.ini"), bytes));
        // Checked twice, in the function that reads the setting and in the window's field, so that
        // neither shows leftovers of the damaged file.
        QCOMPARE(ide::readIdePath(), QString());
        QCOMPARE(shell::windows::the<Form4>().Text1->text(), QString());
    }

    // Root reads every file, so an unprivileged child reads a setting it has no right to.
    void settingWithoutReadPermission()
    {
        const int uid = faults::nobodyUid();
        if (uid < 0)
            QSKIP("needs root and a user \"nobody\" to read the setting as another user");
        QVERIFY(
            faults::writeBytes(config + QStringLiteral("/qmr.ini"), "[pascal]\nby=/usr/bin/fp\n"));
        // The file stays root's with mode 0600, so the child can find it but not open it.
        QVERIFY(::chmod(QFile::encodeName(config + QStringLiteral("/qmr.ini")).constData(), 0600) ==
                0);
        // QTemporaryDir makes its folder for the owner alone. Opening both folders to others
        // ensures that the file's own mode refuses the child, not a folder on the way to it.
        for (const QString& d : {base->path(), config})
            QVERIFY(::chmod(QFile::encodeName(d).constData(), 0755) == 0);

        faults::ChildSpec job{QStringLiteral("read-setting"), {}, uid};
        // The offscreen platform spares the child a display, which another user may not be allowed
        // to use. HOME and the runtime folder are replaced or removed below because the inherited
        // ones belong to the parent's user.
        job.env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        job.env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        job.env.insert(QStringLiteral("HOME"), base->path());
        job.env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        QProcess child;
        child.setProcessEnvironment(job.env);
        child.start(faults::childProgram(), faults::childArguments(job));
        QVERIFY(child.waitForFinished(60000));
        // Being refused the file is no error for the program: the child must end normally, with
        // both values empty.
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(child.readAllStandardOutput(), QByteArray("[][]"));
    }

    // A settings folder that takes no new files, though the settings file itself could be
    // written: the pick is refused with the reason of the call that failed, not written over
    // the old file in place, where a crash could leave it half written.
    void settingsFolderTakingNoNewFiles()
    {
        const int uid = faults::nobodyUid();
        if (uid < 0)
            QSKIP("needs root and a user \"nobody\": root may write in any folder");
        const QString ini = config + QStringLiteral("/qmr.ini");
        const QByteArray old = "; mine\n[pascal]\nby=/usr/bin/fp\n";
        QVERIFY(faults::writeBytes(ini, old));
        // The child owns the folder and the file, so the modes set below decide: 0644 lets it
        // write the settings file, while 0555 keeps it from adding or renaming anything in the
        // folder.
        for (const QString& path : {config, ini})
            QVERIFY(::chown(QFile::encodeName(path).constData(), uid_t(uid),
                            gid_t(faults::nobodyGid())) == 0);
        QVERIFY(::chmod(QFile::encodeName(ini).constData(), 0644) == 0);
        QVERIFY(::chmod(QFile::encodeName(config).constData(), 0555) == 0);
        QVERIFY(::chmod(QFile::encodeName(base->path()).constData(), 0755) == 0);

        faults::ChildSpec job{QStringLiteral("store-setting"), {QStringLiteral("/opt/new")}, uid};
        job.env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        job.env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        job.env.insert(QStringLiteral("HOME"), base->path());
        QProcess child;
        child.setProcessEnvironment(job.env);
        child.start(faults::childProgram(), faults::childArguments(job));
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitCode(), 0);
        // EACCES is what creating a file in the 0555 folder gives. A success here would mean the
        // old file had been written in place.
        QCOMPARE(
            child.readAllStandardOutput(),
            QStringLiteral("%1 %2").arg(int(document::FailureKind::System)).arg(EACCES).toUtf8());
        QCOMPARE(faults::bytesOf(ini), old);
        // The listing includes hidden files, so a temporary file left beside the settings would
        // fail the test.
        QCOMPARE(QDir(config).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{"qmr.ini"});
        QVERIFY(::chmod(QFile::encodeName(config).constData(), 0755) == 0);
    }

    // Choosing a path when the settings folder takes no writes, or the disk is full: the user
    // is told where, and why in the words of the call that failed; the old settings file keeps
    // its bytes; the field still shows the pick. Once the folder takes writes again, the
    // refused pick is gone: a new window and a run use the old program, and the file stays.
    void unstorablePick_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("error");
        QTest::newRow("read-only") << "read-only" << EROFS;
        QTest::newRow("full") << "full" << ENOSPC;
    }
    // Stores a good path, breaks the settings folder, and picks another program through the
    // window. After the folder is mended it checks that the good path is still the one in force,
    // in the setting, in a new window and in a run.
    void unstorablePick()
    {
        QFETCH(QString, fault);
        QFETCH(int, error);
        if (!faults::whyNoMounts().isEmpty())
            QSKIP(qPrintable(QStringLiteral("needs a file system of its own: ") +
                             faults::whyNoMounts()));
        // The tmpfs of 65536 bytes goes over the folder init() made, so the settings file must be
        // written after this line to be on it.
        QCOMPARE(mountSmall(config, 64 << 10), QString());
        const QString ini = config + QStringLiteral("/qmr.ini");
        const QByteArray old = "[pascal]\nby=" + QFile::encodeName(fakeIde) + "\n";
        QVERIFY(faults::writeBytes(ini, old));
        const QString filler = config + QStringLiteral("/filler");
        QString why;
        if (fault == QLatin1String("read-only")) {
            QVERIFY2(faults::remountReadOnly(config, &why), qPrintable(why));
        } else {
            // The settings file is already in place when the filler takes the remaining space, so
            // replacing it needs room that is gone. The QFile closes at the end of this block, and
            // the filler can be deleted later.
            QFile fill(filler);
            QVERIFY(fill.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            while (fill.write(QByteArray(4096, 'f')) == 4096) {
            }
        }

        Form4& w = shell::windows::showWindow<Form4>();
        QCOMPARE(w.Text1->text(), fakeIde);
        const QString refused = base->filePath(QStringLiteral("refused ide"));
        // Stands in for the user's choice in the file dialog. The path is captured by value
        // because the answerer stays installed until cleanup(), after this slot's locals are gone.
        shell::testing::setDialogAnswerer(
            [refused](shell::CommonDialog::Mode, const shell::CommonDialog&) {
                return std::optional<QString>(refused);
            });
        {
            MessageCatcher messages;
            QTest::mouseClick(w.Command1, Qt::LeftButton);
            QCOMPARE(messages.caught.size(), 1u);
            const document::Failure& told = messages.caught.front().failure;
            QCOMPARE(told.kind, document::FailureKind::System);
            QCOMPARE(told.error, error);
            // The failure names the settings file the user knows, not a temporary file used on the
            // way to it.
            QCOMPARE(told.path, ini);
        }
        QCOMPARE(faults::bytesOf(ini), old);
        const QStringList left =
            QDir(config).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        // entryList() sorts by name, hence "filler" before "qmr.ini". In either row nothing else
        // may be left behind.
        QCOMPARE(left, fault == QLatin1String("full") ? QStringList({"filler", "qmr.ini"})
                                                      : QStringList{"qmr.ini"});
        QCOMPARE(w.Text1->text(), refused);

        if (fault == QLatin1String("read-only"))
            QVERIFY2(faults::remountWritable(config, &why), qPrintable(why));
        else
            QVERIFY(QFile::remove(filler));
        w.close();
        // The old window must be gone first; otherwise the<Form4>() could return it, with the
        // refused pick still in its field.
        QTRY_VERIFY(!existing<Form4>());
        QCOMPARE(ide::readIdePath(), fakeIde);
        QCOMPARE(shell::windows::the<Form4>().Text1->text(), fakeIde);
        const QString run = base->filePath(QStringLiteral("run"));
        QVERIFY(QDir().mkpath(run));
        QVERIFY(::chmod(QFile::encodeName(run).constData(), 0700) == 0);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(run));
        MessageCatcher messages;
        // The start is logged only by the recording IDE at the old path, so the log entry below
        // proves which program the run used.
        shell::windows::showWindow<Form1>().C1[3]->click();
        qunsetenv("XDG_RUNTIME_DIR");
        QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.all()));
        QTRY_COMPARE(startedOn(log), QStringList{run + QStringLiteral("/korvane/defu.pas")});
        shell::windows::the<Form1>().close();
        // The last comparison waits for both windows to be gone, so it also covers anything that
        // closing them might write to the settings.
        QTRY_VERIFY(!existing<Form1>() && !existing<Form4>());
        QCOMPARE(faults::bytesOf(ini), old);
    }
};

// A child role's result, 0 included, ends the process before the test object exists, so a child
// never runs the slots above.
KORVANE_FAULT_TEST_MAIN(IdeFaults)
#include "test_ide_faults.moc"
