#include "faults/fault_env.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace faults {
namespace {
QString& noMountsReason()
{
    static QString reason = QStringLiteral("mounts were not set up");
    return reason;
}
QString systemReason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}
QMap<QString, ChildRole>& roles()
{
    static QMap<QString, ChildRole> m;
    return m;
}
const char* const roleArgument = "--korvane-child-role";
} // namespace

void enterPrivateMounts()
{
    if (geteuid() != 0) {
        noMountsReason() = QStringLiteral("not running as root");
        return;
    }
    if (unshare(CLONE_NEWNS) != 0) {
        noMountsReason() = QStringLiteral("no mount namespace of its own: ") + systemReason();
        return;
    }
    // Nothing mounted here propagates back to the rest of the system.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        noMountsReason() = QStringLiteral("cannot make mounts private: ") + systemReason();
        return;
    }
    noMountsReason().clear();
}

QString whyNoMounts()
{
    return noMountsReason();
}

bool mountTmpfs(const QString& dir, qint64 bytes, QString* why)
{
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
    if (mount("tmpfs", QFile::encodeName(dir).constData(), "tmpfs", 0, options.constData()) == 0)
        return true;
    *why = systemReason();
    return false;
}

bool mountExt2(const QString& image, const QString& dir, qint64 bytes, QString* why)
{
    // No blocks kept for root: the tests run as root and must meet a full disk.
    return mountImage(
        QStringLiteral("ext2"),
        {QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-m"), QStringLiteral("0")},
        image, dir, bytes, why);
}

bool mountBtrfs(const QString& image, const QString& dir, qint64 bytes, QString* why)
{
    return mountImage(QStringLiteral("btrfs"), {QStringLiteral("-q"), QStringLiteral("-f")}, image,
                      dir, bytes, why);
}

bool mountImage(const QString& type, const QStringList& mkfsOptions, const QString& image,
                const QString& dir, qint64 bytes, QString* why)
{
    QFile file(image);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(bytes)) {
        *why = file.errorString();
        return false;
    }
    file.close();
    const auto run = [why](const QString& program, const QStringList& args) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, args);
        if (p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
            return true;
        *why = program + QStringLiteral(": ") +
               (p.error() == QProcess::FailedToStart ? QStringLiteral("not installed")
                                                     : QString::fromLocal8Bit(p.readAll()));
        return false;
    };
    return run(QStringLiteral("mkfs.") + type, mkfsOptions + QStringList{image}) &&
           run(QStringLiteral("mount"), {QStringLiteral("-t"), type, QStringLiteral("-o"),
                                         QStringLiteral("loop"), image, dir});
}

bool remountReadOnly(const QString& dir, QString* why)
{
    if (mount(nullptr, QFile::encodeName(dir).constData(), nullptr, MS_REMOUNT | MS_RDONLY,
              nullptr) == 0)
        return true;
    *why = systemReason();
    return false;
}

bool remountWritable(const QString& dir, QString* why)
{
    if (mount(nullptr, QFile::encodeName(dir).constData(), nullptr, MS_REMOUNT, nullptr) == 0)
        return true;
    *why = systemReason();
    return false;
}

void unmount(const QString& dir)
{
    umount2(QFile::encodeName(dir).constData(), MNT_DETACH);
}

int nobodyUid()
{
    const passwd* pw = getpwnam("nobody");
    return pw && geteuid() == 0 ? int(pw->pw_uid) : -1;
}

int nobodyGid()
{
    const passwd* pw = getpwnam("nobody");
    return pw ? int(pw->pw_gid) : -1;
}

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable: ") + f.errorString().toUtf8() + '>';
    return f.readAll();
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

bool makeSparseFile(const QString& path, qint64 size, const QByteArray& head,
                    const QByteArray& tail)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(head) != head.size() ||
        !f.resize(size - tail.size()) || !f.seek(size - tail.size()))
        return false;
    return f.write(tail) == tail.size();
}

void registerChildRole(const QString& name, ChildRole role)
{
    roles().insert(name, std::move(role));
}

QString childProgram()
{
    // Qt finds the program's path through /proc, and finds none where that path lies outside
    // the process's root (a test run inside a chroot); the kernel's own link to it still
    // starts the same program there.
    const QString self = QCoreApplication::applicationFilePath();
    return self.isEmpty() ? QStringLiteral("/proc/self/exe") : self;
}

QStringList childArguments(const ChildSpec& job)
{
    return QStringList{QString::fromLatin1(roleArgument), job.role, QString::number(job.uid)} +
           job.args;
}

int runChildRoleIfAsked(int argc, char** argv)
{
    if (argc < 4 || std::strcmp(argv[1], roleArgument) != 0)
        return -1;
    const int uid = std::atoi(argv[3]);
    if (uid >= 0) {
        // Group first: once the user is switched, the group can no longer be changed.
        if (setgroups(0, nullptr) != 0 || setgid(gid_t(nobodyGid())) != 0 ||
            setuid(uid_t(uid)) != 0)
            return 97;
    }
    QStringList args;
    for (int i = 4; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    const auto role = roles().find(QString::fromLocal8Bit(argv[2]));
    if (role == roles().end())
        return 98;
    // Every role drives real windows; Qt's own options are not passed on to it.
    int appArgc = 1;
    QApplication app(appArgc, argv);
    return (*role)(args);
}

namespace {

// A lock is made under a name of its own and linked to its real one, its first name removed:
// the descriptor its owner holds is then named "*.lock.new (deleted)". Taken for the file being
// written, it hid that one whenever its descriptor's number sorted first, as with few threads.
bool isLock(const QString& link)
{
    const QLatin1String deleted(" (deleted)");
    const QStringView name =
        link.endsWith(deleted) ? QStringView(link).chopped(deleted.size()) : QStringView(link);
    return name.endsWith(QLatin1String(".lock")) || name.endsWith(QLatin1String(".lock.new"));
}

} // namespace

// The size of a file the process has open for writing in that folder, the target among
// them, or -1; lock files (named *.lock) are not counted. A temporary file may have no name
// in the folder yet (O_TMPFILE), so the process's descriptors are asked.
qint64 fileBeingWritten(qint64 pid, const QString& folder)
{
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QString& fd :
         QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[4096];
        const ssize_t n = ::readlink(QFile::encodeName(fds + QLatin1Char('/') + fd).constData(),
                                     target, sizeof target);
        const QString link = n > 0 ? QFile::decodeName(QByteArray(target, int(n))) : QString();
        // The kernel names the file from its own root, which inside a chroot lies above ours:
        // the folder is then the end of the link's folder.
        const qsizetype slash = link.lastIndexOf(QLatin1Char('/'));
        if (slash < 0 || !QStringView(link).first(slash).endsWith(folder) || isLock(link))
            continue;
        // Only a descriptor that can write: "flags:" in fdinfo is octal.
        QFile info(QStringLiteral("/proc/%1/fdinfo/%2").arg(pid).arg(fd));
        if (!info.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = info.readAll();
        const qsizetype at = text.indexOf("flags:");
        bool ok = false;
        const int flags =
            at < 0 ? 0 : text.mid(at + 6, text.indexOf('\n', at) - at - 6).trimmed().toInt(&ok, 8);
        if (!ok || (flags & O_ACCMODE) == O_RDONLY)
            continue;
        struct stat st {};
        if (::stat(QFile::encodeName(fds + QLatin1Char('/') + fd).constData(), &st) == 0)
            return st.st_size;
    }
    return -1;
}

} // namespace faults
