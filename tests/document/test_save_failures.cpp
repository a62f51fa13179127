#include "core/safe_save.h"
#include "core/sectioned_source.h"
#include "core/stale_temporaries.h"
#include "file_fixtures.h"
#include "support/opened_panes.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <csignal>
#include <cstdarg>
#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The syncs this process asks for, counted on their way to the system.
namespace {
int syncCalls = 0;
int folderSyncs = 0; // of them, those of a folder: a new name on the disk
template <typename F> int forward(const char* name, int fd)
{
    ++syncCalls;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))
        ++folderSyncs;
    static const auto real = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
    return real(fd);
}
} // namespace
extern "C" int fsync(int fd)
{
    return forward<int (*)(int)>("fsync", fd);
}
extern "C" int fdatasync(int fd)
{
    return forward<int (*)(int)>("fdatasync", fd);
}

// Opens for writing of one path find a pipe there instead: what another program could do
// between the saver's look at the file and its open. Set, it is used by the next such open.
namespace {
QByteArray pipeOnOpen;
}
extern "C" int open(const char* path, int flags, ...)
{
    static const auto real =
        reinterpret_cast<int (*)(const char*, int, ...)>(dlsym(RTLD_NEXT, "open"));
    va_list args;
    va_start(args, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? mode_t(va_arg(args, int)) : 0;
    va_end(args);
    if (!pipeOnOpen.isEmpty() && (flags & O_ACCMODE) != O_RDONLY && pipeOnOpen == path) {
        pipeOnOpen.clear();
        if (::unlink(path) != 0 || ::mkfifo(path, 0600) != 0)
            return -1;
    }
    return real(path, flags, mode);
}

using fixtures::readAll;
using fixtures::writeBytes;

namespace {
// Runs the job in a child whose /proc is hidden, so that a new file cannot be made unnamed
// and named later: the way a save goes on a system without /proc. The job's exit code, or -1
// when the child could not be set up. Needs root (a mount namespace of its own).
int withoutProc(const std::function<int()>& job)
{
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        // Nothing mounted here may reach the rest of the system. In a chroot whose root is no
        // mount point "/" cannot be made private, but /proc, where the mount goes, can.
        if (::unshare(CLONE_NEWNS) != 0)
            ::_exit(99);
        if (::access("/proc/self/fd", X_OK) == 0) {
            if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 &&
                ::mount(nullptr, "/proc", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                ::_exit(99);
            if (::mount("tmpfs", "/proc", "tmpfs", 0, nullptr) != 0)
                ::_exit(99);
        }
        ::_exit(job());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 99)
        return -1;
    return WEXITSTATUS(status);
}
} // namespace

// What a save does to the files around it when it works and when it cannot.
class SaveFailures : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> dir;
    QString path(const char* name) const { return dir->filePath(QLatin1String(name)); }
    const QByteArray old = "{old}\r\nprogram old;\r\n";

private Q_SLOTS:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
    }

    void targetThatCannotBeAFile_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::newRow("a folder") << QStringLiteral("folder.pas");
        QTest::newRow("beneath a regular file") << QStringLiteral("plain.txt/inner.pas");
        QTest::newRow("in a missing folder") << QStringLiteral("missing/inner.pas");
    }
    void targetThatCannotBeAFile()
    {
        QFETCH(QString, relative);
        QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("folder.pas")));
        QVERIFY(writeBytes(path("plain.txt"), old));
        const QString target = dir->filePath(relative);
        const document::Failure r = document::writeSectionedSource(target, QStringLiteral("var a;"),
                                                                   QStringLiteral("end."));
        QVERIFY(r.failed());
        QCOMPARE(r.path, target);
        QVERIFY(!document::describe(r).isEmpty());
        QVERIFY(QFileInfo(path("folder.pas")).isDir());
        QCOMPARE(readAll(path("plain.txt")), old);
        // No temporary file is left behind.
        QCOMPARE(QDir(dir->path())
                     .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden)
                     .size(),
                 2);
    }

    void symbolicLinkIsWrittenThrough()
    {
        QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("real")));
        QVERIFY(writeBytes(path("real/target.pas"), old));
        QVERIFY(QFile::link(path("real/target.pas"), path("link.pas")));
        QVERIFY(!document::writeSectionedSource(path("link.pas"), QStringLiteral("var a;"),
                                                QStringLiteral("end."))
                     .failed());
        QVERIFY(QFileInfo(path("link.pas")).isSymLink());
        QVERIFY(readAll(path("real/target.pas")).contains("var a;\r\n{main}\r\nend.\r\n"));
    }

    // The execute bits too, and whatever the umask would take away from a new file.
    void permissionsAreKept_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("for the group to read") << 0640;
        QTest::newRow("a script") << 0755;
    }
    void permissionsAreKept()
    {
        QFETCH(int, mode);
        QVERIFY(writeBytes(path("mode.pas"), old));
        QVERIFY(::chmod(QFile::encodeName(path("mode.pas")).constData(), mode_t(mode)) == 0);
        const mode_t mask = ::umask(077);
        const document::Failure r =
            document::writeSectionedSource(path("mode.pas"), QString(), QString());
        ::umask(mask);
        QVERIFY2(!r.failed(), qPrintable(document::describe(r)));
        struct stat st {};
        QVERIFY(::stat(QFile::encodeName(path("mode.pas")).constData(), &st) == 0);
        QCOMPARE(int(st.st_mode & 07777), mode);
        QVERIFY(readAll(path("mode.pas")).startsWith("{This program"));
    }

    // The folder takes no new entries (so no temporary file beside the target) but the file
    // itself may be written: it is written in place. A new file cannot be made there at all.
    void folderThatTakesNoNewFiles()
    {
        QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("locked")));
        QVERIFY(writeBytes(path("locked/existing.pas"), old));
        if (!fixtures::lockFolder(path("locked"), true))
            QSKIP("this file system cannot make a folder refuse new files to this user");
        const document::Failure inPlace = document::writeSectionedSource(
            path("locked/existing.pas"), QStringLiteral("var a;"), QString());
        const document::Failure fresh =
            document::writeSectionedSource(path("locked/new.pas"), QString(), QString());
        QVERIFY(fixtures::lockFolder(path("locked"), false));
        QVERIFY2(!inPlace.failed(), qPrintable(document::describe(inPlace)));
        QVERIFY(readAll(path("locked/existing.pas")).contains("var a;\r\n{main}"));
        QVERIFY(fresh.failed());
        QCOMPARE(fresh.kind, document::FailureKind::System);
        QVERIFY(!QFileInfo::exists(path("locked/new.pas")));
    }

    void fileThatCannotBeReplacedKeepsItsBytes()
    {
        QVERIFY(writeBytes(path("fixed.pas"), old));
        if (!fixtures::lockFile(path("fixed.pas"), true))
            QSKIP("this file system cannot make a file unwritable to this user");
        const document::Failure r =
            document::writeSectionedSource(path("fixed.pas"), QStringLiteral("var a;"), QString());
        QVERIFY(fixtures::lockFile(path("fixed.pas"), false));
        QVERIFY(r.failed());
        QVERIFY(!document::describe(r).isEmpty());
        QCOMPARE(readAll(path("fixed.pas")), old);
        QCOMPARE(QDir(dir->path())
                     .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden)
                     .size(),
                 1);
    }

    // Durable or not, the old file is replaced by a complete new one; only a durable save
    // waits for the bytes and the new name to reach the disk.
    void durableSyncsAndBothReplace_data()
    {
        QTest::addColumn<bool>("durable");
        QTest::newRow("durable") << true;
        QTest::newRow("kept copy") << false;
    }
    void durableSyncsAndBothReplace()
    {
        QFETCH(bool, durable);
        QVERIFY(writeBytes(path("copy.pas"), old));
        struct stat before {};
        QCOMPARE(::stat(QFile::encodeName(path("copy.pas")).constData(), &before), 0);
        // Hold the old file open: its inode then cannot be reused by the new one.
        QFile holder(path("copy.pas"));
        QVERIFY(holder.open(QIODevice::ReadOnly));
        syncCalls = folderSyncs = 0;
        const document::Failure r = document::writeSectionedSource(
            path("copy.pas"), QStringLiteral("var a;"), QString(), {"UTF-8", false, durable});
        QVERIFY2(!r.failed(), qPrintable(document::describe(r)));
        QCOMPARE(syncCalls > 0, durable);
        QCOMPARE(folderSyncs > 0, durable);
        struct stat after {};
        QCOMPARE(::stat(QFile::encodeName(path("copy.pas")).constData(), &after), 0);
        QVERIFY(after.st_ino != before.st_ino);
        QCOMPARE(holder.readAll(), old);
        QVERIFY(readAll(path("copy.pas")).contains("var a;\r\n{main}"));
        QCOMPARE(QDir(dir->path())
                     .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden)
                     .size(),
                 1);
    }

    // The longest names a folder takes: the new file's temporary name must fit as well. The
    // new file is unnamed until complete where the system allows; without /proc (and on file
    // systems such as NFS) it has a name of its own, which must not stay behind either.
    void longestNamesSave_data()
    {
        QTest::addColumn<bool>("hideProc");
        QTest::newRow("unnamed new file") << false;
        QTest::newRow("named new file") << true;
    }
    void longestNamesSave()
    {
        QFETCH(bool, hideProc);
        if (hideProc && geteuid() != 0)
            QSKIP("needs root to hide /proc in a mount namespace of its own");
        const QString chinese = QStringLiteral("长").repeated(83) + QStringLiteral(".pas");
        const QString ascii = QString(255, QLatin1Char('n'));
        const auto saveTwice = [&]() -> QString {
            for (const QString& name : {chinese, ascii}) {
                const QString target = dir->filePath(name);
                for (const char* text : {"var first;", "var second;"}) {
                    const document::Failure r = document::writeSectionedSource(
                        target, QString::fromLatin1(text), QString());
                    if (r.failed())
                        return document::describe(r);
                }
            }
            return {};
        };
        if (!hideProc) {
            const QString why = saveTwice();
            QVERIFY2(why.isEmpty(), qPrintable(why));
        } else {
            QCOMPARE(withoutProc([&] { return saveTwice().isEmpty() ? 0 : 1; }), 0);
        }
        for (const QString& name : {chinese, ascii}) {
            QVERIFY(QFile::encodeName(name).size() >= 253);
            QVERIFY(readAll(dir->filePath(name)).contains("var second;"));
        }
        QCOMPARE(QDir(dir->path())
                     .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden)
                     .size(),
                 2);
    }

    // A new file that got a name of its own goes again when the save fails after making it.
    void failedSaveLeavesNoNamedFile()
    {
        if (geteuid() != 0)
            QSKIP("needs root to hide /proc in a mount namespace of its own");
        QVERIFY(writeBytes(path("old.pas"), old));
        const int kind = withoutProc([&] {
            // The file may grow to 8 bytes: the new text's first write fails half-way.
            const struct rlimit small {
                8, 8
            };
            ::signal(SIGXFSZ, SIG_IGN);
            if (::setrlimit(RLIMIT_FSIZE, &small) != 0)
                return 99;
            return int(document::saveBytes(path("old.pas"), QByteArray(64, 'n'), false).kind);
        });
        QCOMPARE(kind, int(document::FailureKind::System));
        QCOMPARE(readAll(path("old.pas")), old);
        QCOMPARE(QDir(dir->path())
                     .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden)
                     .join(u' '),
                 QStringLiteral("old.pas"));
    }

    // A file with a second name is written in place. A write stopped after part of the new
    // bytes (here by the limit on file sizes, past the old length) is undone from the copy
    // of the old bytes made first, and the copy goes: nothing is left but the two names.
    void inPlaceWriteStoppedHalfWayIsUndone()
    {
        const QString file = path("linked.pas");
        QVERIFY(writeBytes(file, old));
        QCOMPARE(::link(QFile::encodeName(file).constData(),
                        QFile::encodeName(path("other.pas")).constData()),
                 0);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            const struct rlimit small {
                rlim_t(old.size() + 8), rlim_t(old.size() + 8)
            };
            ::signal(SIGXFSZ, SIG_IGN);
            if (::setrlimit(RLIMIT_FSIZE, &small) != 0)
                ::_exit(99);
            const document::Failure r = document::saveBytes(file, QByteArray(64, 'n'), true);
            ::_exit(r.kind == document::FailureKind::System && r.error == EFBIG ? 0 : 1);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        QCOMPARE(readAll(file), old);
        QCOMPARE(readAll(path("other.pas")), old);
        QCOMPARE(QDir(dir->path())
                     .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden)
                     .join(u' '),
                 QStringLiteral("linked.pas other.pas"));
    }

    // A save killed before its new file replaced the target leaves that file under a name of
    // ours. The next save into the folder removes it; a file a running save holds, and every
    // name or kind of file that is not a save's leftover, stay.
    void leftoversOfKilledSavesAreRemoved()
    {
        const QDir folder(dir->path());
        const auto plant = [&](const char* name) {
            return writeBytes(folder.filePath(QLatin1String(name)), "left by a save\r\n");
        };
        QVERIFY(plant(".korvane-k1lled00"));
        QVERIFY(plant(".korvane-h0ld1ng0"));
        for (const char* name :
             {".korvane-abc", ".korvane-ABCDEFGH", ".korvane-abcd12345", "korvane-abcd1234",
              ".korvane-abcd1234.pas", "pointee.pas", "keep.pas"})
            QVERIFY(plant(name));
        QVERIFY(QFile::link(QStringLiteral("pointee.pas"), folder.filePath(".korvane-l1nk0000")));
        QCOMPARE(::link(QFile::encodeName(folder.filePath("keep.pas")).constData(),
                        QFile::encodeName(folder.filePath(".korvane-tw0names")).constData()),
                 0);
        QVERIFY(folder.mkdir(QStringLiteral(".korvane-f0lder00")));
        QCOMPARE(
            ::mkfifo(QFile::encodeName(folder.filePath(".korvane-p1pe0000")).constData(), 0600), 0);

        // Another process holds one as a running save holds the file it writes.
        int ready[2];
        QCOMPARE(::pipe(ready), 0);
        const pid_t holder = ::fork();
        QVERIFY(holder >= 0);
        if (holder == 0) {
            const QByteArray name = QFile::encodeName(folder.filePath(".korvane-h0ld1ng0"));
            const int fd = ::open(name.constData(), O_WRONLY);
            const char ok = fd >= 0 && document::temporaries::hold(fd, name) ? 'y' : 'n';
            if (::write(ready[1], &ok, 1) != 1)
                ::_exit(1);
            ::pause();
            ::_exit(0);
        }
        const auto stopHolder = qScopeGuard([&] {
            ::kill(holder, SIGKILL);
            ::waitpid(holder, nullptr, 0);
        });
        char held = 0;
        QCOMPARE(::read(ready[0], &held, 1), ssize_t(1));
        QCOMPARE(held, 'y');
        ::close(ready[0]);
        ::close(ready[1]);
        const QStringList before =
            folder.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden | QDir::System);

        QCOMPARE(document::writeSectionedSource(path("new.pas"), QStringLiteral("var a;"),
                                                QStringLiteral("end."))
                     .kind,
                 document::FailureKind::None);

        QStringList expected = before;
        expected.removeOne(QStringLiteral(".korvane-k1lled00"));
        expected.append(QStringLiteral("new.pas"));
        expected.sort();
        QCOMPARE(
            folder.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden | QDir::System,
                             QDir::Name),
            expected);
        QCOMPARE(readAll(path("pointee.pas")), QByteArray("left by a save\r\n"));
        QCOMPARE(readAll(path("keep.pas")), QByteArray("left by a save\r\n"));
    }

    // The moment between a new file's making and its lock: a save that finds it then takes it
    // for a killed one's. The maker sees that and makes another.
    void fileTakenBeforeItIsHeldIsGivenUp()
    {
        const QByteArray name = QFile::encodeName(path(".korvane-n0wgone0"));
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        QVERIFY(fd >= 0);
        const auto closeIt = qScopeGuard([&] { ::close(fd); });
        // Being removed this moment: the remover holds the lock.
        const int remover = ::open(name.constData(), O_RDONLY);
        QVERIFY(remover >= 0);
        QCOMPARE(::flock(remover, LOCK_EX | LOCK_NB), 0);
        QVERIFY(!document::temporaries::hold(fd, name));
        // Removed already, and the name taken again by another file.
        QCOMPARE(::unlink(name.constData()), 0);
        ::close(remover);
        QVERIFY(writeBytes(QFile::decodeName(name), "another save's\r\n"));
        QVERIFY(!document::temporaries::hold(fd, name));
    }

    // A pipe put in place of the file after the saver looked at it and before it opens it to
    // write in place (a file with a second name is written so) is refused at once: a pipe
    // opened for writing would wait for a reader for ever.
    void pipeSwappedInBeforeTheOpenIsRefused()
    {
        const QString file = path("linked.pas");
        QVERIFY(writeBytes(file, old));
        QCOMPARE(::link(QFile::encodeName(file).constData(),
                        QFile::encodeName(path("other.pas")).constData()),
                 0);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            ::alarm(10); // held by the pipe: the child ends by the signal
            pipeOnOpen = QFile::encodeName(file);
            const document::Failure r = document::saveBytes(file, "new\r\n", false);
            ::_exit(pipeOnOpen.isEmpty() ? int(r.kind) : 99);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY2(WIFEXITED(status), "the save waited on the pipe");
        QCOMPARE(WEXITSTATUS(status), int(document::FailureKind::NotRegularFile));
        struct stat st {};
        QCOMPARE(::lstat(QFile::encodeName(file).constData(), &st), 0);
        QVERIFY(S_ISFIFO(st.st_mode));
        QCOMPARE(readAll(path("other.pas")), old);
    }

    // Whoever saves, the file keeps its owner, group, set-id bits and its other names. Users
    // and groups are ids of this test's own that no account has; the saver is root or a
    // forked child that has become one of them.
    void ownersModeAndLinksAreKept_data()
    {
        QTest::addColumn<int>("saver");         // -1: root, otherwise the user id it becomes
        QTest::addColumn<QList<int>>("groups"); // the saver's groups, the first its own
        QTest::addColumn<int>("owner");
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("linked");
        QTest::addColumn<bool>("replaced"); // a new file took the name (not written in place)
        const int a = 61001, b = 61002, team = 62001, other = 62002;
        QTest::newRow("root saves a user's file")
            << -1 << QList<int>{} << b << team << 0640 << false << true;
        QTest::newRow("root keeps set-id bits")
            << -1 << QList<int>{} << b << team << 06755 << false << true;
        QTest::newRow("a member saves another's group file")
            << a << QList<int>{a, team} << b << team << 0664 << false << false;
        QTest::newRow("owner keeps the team's group and set-group-id")
            << a << QList<int>{a, team} << a << team << 02775 << false << true;
        QTest::newRow("owner outside the file's group")
            << a << QList<int>{a} << a << other << 0664 << false << false;
        QTest::newRow("hard link") << a << QList<int>{a} << a << a << 0644 << true << false;
    }
    void ownersModeAndLinksAreKept()
    {
        QFETCH(int, saver);
        QFETCH(QList<int>, groups);
        QFETCH(int, owner);
        QFETCH(int, group);
        QFETCH(int, mode);
        QFETCH(bool, linked);
        QFETCH(bool, replaced);
        if (geteuid() != 0)
            QSKIP("needs root to give files to other users and to become them");
        const QByteArray folder = QFile::encodeName(path("shared"));
        const QByteArray file = folder + "/team.pas";
        const QByteArray link = QFile::encodeName(path("other-name.pas"));
        QCOMPARE(::mkdir(folder.constData(), 0777), 0);
        QCOMPARE(::chmod(folder.constData(), 0777), 0);
        QCOMPARE(::chmod(dir->path().toLocal8Bit().constData(), 0755), 0);
        QVERIFY(writeBytes(QFile::decodeName(file), old));
        QCOMPARE(::chown(file.constData(), uid_t(owner), gid_t(group)), 0);
        QCOMPARE(::chmod(file.constData(), mode_t(mode)), 0);
        if (linked)
            QCOMPARE(::link(file.constData(), link.constData()), 0);
        struct stat before {};
        QCOMPARE(::stat(file.constData(), &before), 0);

        int kind = -1;
        if (saver < 0) {
            kind = int(document::saveBytes(QFile::decodeName(file), "new\r\n", true).kind);
        } else {
            const pid_t child = ::fork();
            QVERIFY(child >= 0);
            if (child == 0) {
                std::vector<gid_t> ids(groups.begin(), groups.end());
                if (::setgroups(ids.size(), ids.data()) != 0 || ::setgid(gid_t(groups[0])) != 0 ||
                    ::setuid(uid_t(saver)) != 0)
                    ::_exit(99);
                ::_exit(int(document::saveBytes(QFile::decodeName(file), "new\r\n", true).kind));
            }
            int status = 0;
            QCOMPARE(::waitpid(child, &status, 0), child);
            QVERIFY(WIFEXITED(status));
            kind = WEXITSTATUS(status);
        }
        QCOMPARE(kind, int(document::FailureKind::None));
        QCOMPARE(readAll(QFile::decodeName(file)), QByteArray("new\r\n"));
        if (linked)
            QCOMPARE(readAll(QFile::decodeName(link)), QByteArray("new\r\n"));
        struct stat after {};
        QCOMPARE(::stat(file.constData(), &after), 0);
        QCOMPARE(int(after.st_uid), owner);
        QCOMPARE(int(after.st_gid), group);
        QCOMPARE(int(after.st_mode & 07777), mode);
        QCOMPARE(after.st_ino != before.st_ino, replaced);
        QCOMPARE(QDir(QFile::decodeName(folder))
                     .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden)
                     .size(),
                 1);
    }

    void saveRefusesPipeInPlaceOfTheFile()
    {
        // Renaming a new file over it would silently replace the pipe (or, as root, a device).
        const QString pipe = path("pipe.pas");
        QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
        const document::Failure r =
            document::writeSectionedSource(pipe, QStringLiteral("var a;"), QStringLiteral("end."));
        QVERIFY(r.failed());
        QCOMPARE(r.path, pipe);
        QVERIFY(!document::describe(r).isEmpty());
        struct stat st {};
        QCOMPARE(::lstat(QFile::encodeName(pipe).constData(), &st), 0);
        QVERIFY(S_ISFIFO(st.st_mode));
    }

    void readRefusesWhatIsNoRegularFile_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("folder") << QStringLiteral("folder");
        QTest::newRow("pipe") << QStringLiteral("pipe");
        QTest::newRow("device") << QStringLiteral("/dev/zero");
    }
    void readRefusesWhatIsNoRegularFile()
    {
        QFETCH(QString, target);
        QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("folder")));
        QVERIFY(::mkfifo(QFile::encodeName(path("pipe")).constData(), 0600) == 0);
        const QString p = target.startsWith(QLatin1Char('/')) ? target : dir->filePath(target);
        // A pipe nobody writes to would block a reader for ever: reaching the check proves it
        // was not opened.
        const testing::OpenedPanes r = testing::readAsOpen(p);
        QVERIFY(!r.ok());
        QCOMPARE(r.failure.path, p);
        QVERIFY(!document::describe(r.failure).isEmpty());
    }
};

QTEST_GUILESS_MAIN(SaveFailures)
#include "test_save_failures.moc"
