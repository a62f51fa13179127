#include "faults/fault_env.h"
#include "shell/common_dialog.h"
#include "shell/editor_window.h"
#include "shell/source_pane.h"
#include "shell/window_instance.h"
#include "support/message_catcher.h"

#include <QAction>
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstring>
#include <functional>
#include <sys/stat.h>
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

// The size of a file the process has open for writing in that folder, or -1. A temporary
// file may have no name in the folder yet (O_TMPFILE), so its descriptors are asked.
qint64 fileBeingWritten(qint64 pid, const QString& folder)
{
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QString& fd :
         QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[4096];
        const ssize_t n = ::readlink(QFile::encodeName(fds + QLatin1Char('/') + fd).constData(),
                                     target, sizeof target);
        const QString link = n > 0 ? QFile::decodeName(QByteArray(target, int(n))) : QString();
        if (!link.startsWith(folder + QLatin1Char('/')) || link.endsWith(QLatin1String("/old.pas")))
            continue;
        struct stat st {};
        if (::stat(QFile::encodeName(fds + QLatin1Char('/') + fd).constData(), &st) == 0)
            return st.st_size;
    }
    return -1;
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

bool fill(const QString& dir)
{
    QFile filler(dir + QStringLiteral("/filler"));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    const QByteArray block(4096, 'f');
    while (filler.write(block) == block.size()) {
    }
    return true;
}

bool setImmutable(const QString& path, bool on)
{
    return QProcess::execute(QStringLiteral("chattr"),
                             {on ? QStringLiteral("+i") : QStringLiteral("-i"), path}) == 0;
}

// The child that is killed while it saves: a hidden main window saving a 64 MB program.
int saveBigRole(const QStringList& args)
{
    const QString target = args.value(0);
    shell::testing::setDialogAnswerer(
        [target](shell::CommonDialog::Mode, const shell::CommonDialog&) {
            return std::optional<QString>(target);
        });
    Form1& form = shell::windows::the<Form1>();
    form.Text1->setText(lines(64 << 20));
    std::printf("saving\n");
    std::fflush(stdout);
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

    QString mountSmall(const char* name, qint64 size)
    {
        if (const QString why = faults::whyNoMounts(); !why.isEmpty())
            return {};
        const QString dir = base->filePath(QLatin1String(name));
        QString why;
        if (!QDir().mkpath(dir) || !faults::mountTmpfs(dir, size, &why))
            return {};
        mounted.append(dir);
        return dir;
    }

private Q_SLOTS:
    void init()
    {
        base = std::make_unique<QTemporaryDir>();
        QVERIFY(base->isValid());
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
        const QString full = QString::fromLocal8Bit(std::strerror(ENOSPC));
        QTest::newRow("file system full") << "full" << full << true;
        QTest::newRow("file system full, folder takes no new files")
            << "full-fixed-folder" << full << true;
        QTest::newRow("read-only folder")
            << "read-only" << QString::fromLocal8Bit(std::strerror(EROFS)) << true;
        QTest::newRow("folder removed after the dialog")
            << "folder-gone" << QString::fromLocal8Bit(std::strerror(ENOENT)) << false;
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
        QString folder = needsMounts ? mountSmall("fs", 512 << 10) : base->filePath("work");
        QVERIFY(!folder.isEmpty());
        if (fault == QLatin1String("full-fixed-folder")) {
            folder += QStringLiteral("/fixed");
        }
        QVERIFY(QDir().mkpath(folder));
        const QString target = folder + QStringLiteral("/old.pas");
        QVERIFY(faults::writeBytes(target, oldBytes));

        std::function<void()> betweenDialogAndWrite = [] {};
        QString comparedFolder = folder;
        if (fault.startsWith(QLatin1String("full"))) {
            QVERIFY(fill(folder));
            if (fault == QLatin1String("full-fixed-folder")) {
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

    // Killed at any moment of a save, the program leaves the old file whole: the new text
    // goes to a file of its own and replaces the old one only once complete.
    void killedWhileWriting()
    {
        const QString folder = base->filePath("work");
        QVERIFY(QDir().mkpath(folder));
        const QString target = folder + QStringLiteral("/old.pas");
        QVERIFY(faults::writeBytes(target, oldBytes));

        bool killedMidway = false;
        for (int attempt = 0; attempt < 10 && !killedMidway; ++attempt) {
            QProcess child;
            faults::ChildSpec job{QStringLiteral("save-big"), {target}};
            job.env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            job.env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
            child.setProcessEnvironment(job.env);
            child.start(faults::childProgram(), faults::childArguments(job));
            QVERIFY(child.waitForStarted());
            QVERIFY(child.waitForReadyRead(120000));
            // Watch the child until it writes a file in that folder, then kill it half-way.
            while (!killedMidway && child.state() == QProcess::Running &&
                   !child.waitForFinished(1)) {
                const qint64 size = fileBeingWritten(child.processId(), folder);
                if (size > 0 && size < (32 << 20)) {
                    ::kill(pid_t(child.processId()), SIGKILL);
                    killedMidway = true;
                }
            }
            child.waitForFinished(60000);
            if (!killedMidway) {
                // The save finished before it was caught: the file is then the new one,
                // complete. Start again from the old bytes.
                QVERIFY(faults::bytesOf(target).startsWith("{This program"));
                QVERIFY(faults::writeBytes(target, oldBytes));
            }
        }
        if (!killedMidway)
            QSKIP("every save finished before it could be interrupted");
        QCOMPARE(faults::bytesOf(target), oldBytes);
    }
};

KORVANE_FAULT_TEST_MAIN(SaveFaults)
#include "test_save_faults.moc"
