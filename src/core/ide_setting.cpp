#include "core/ide_setting.h"

#include "core/ini_text.h"
#include "core/make_folders.h"
#include "core/regular_file.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ide {
namespace {
constexpr char group[] = "pascal";
constexpr char key[] = "by";

// Where QSettings keeps the file of organization "qmr" for the user: $XDG_CONFIG_HOME, else
// ~/.config.
QString settingsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/qmr.ini");
}

// A link to the settings file (a dotfile kept elsewhere) stays a link: its target is written.
QString linkTarget(const QString& path)
{
    QFileInfo info(path);
    for (int depth = 0; depth < 64 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return info.filePath();
}

struct OldFile {
    bool exists = false;
    mode_t mode = 0;
    QByteArray bytes;
    document::Failure failure;
};

// Opened without waiting, then checked on the descriptor: a pipe or a device put in the
// file's place would otherwise block the window in open() or read() for good.
OldFile readOldFile(const QString& path, const QString& shownPath)
{
    OldFile old;
    QFile file;
    if (document::Failure f = document::openRegularFileForReading(path, file); f.failed()) {
        // No file yet is no failure: the first pick makes it.
        if (f.kind != document::FailureKind::System || f.error != ENOENT) {
            f.path = shownPath;
            old.failure = f;
        }
        return old;
    }
    struct stat st {};
    if (::fstat(file.handle(), &st) != 0) {
        old.failure = document::systemFailure(shownPath, errno);
        return old;
    }
    old.exists = true;
    old.mode = st.st_mode & 07777;
    errno = 0;
    old.bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        old.failure = document::systemFailure(shownPath, errno ? errno : EIO);
    return old;
}

bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            if (put == 0)
                errno = EIO;
            return false;
        }
        done += put;
    }
    return true;
}

// The new bytes go to a new file beside the old one, which replaces it only once they are
// on the disk: a full disk, a crash or a refused write leaves the old file as it was. The
// errno is the failing call's own.
int replaceFile(const QString& path, const QByteArray& bytes, const OldFile& old)
{
    const QFileInfo info(path);
    if (const int error = document::makeFolders(info.absolutePath()))
        return error;
    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temp = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                                 QLatin1Char('.') +
                                 QString::number(QRandomGenerator::global()->generate(), 36));
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                    old.exists ? old.mode : 0666);
        if (fd < 0 && errno != EEXIST)
            return errno;
    }
    if (fd < 0)
        return EEXIST;
    int error = 0;
    if ((old.exists && ::fchmod(fd, old.mode) != 0) || !writeAll(fd, bytes) || ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && !error)
        error = errno;
    if (!error && ::rename(temp.constData(), QFile::encodeName(path).constData()) != 0)
        error = errno;
    if (error) {
        ::unlink(temp.constData());
        return error;
    }
    // The new name on the disk too; a folder that cannot be synced still holds the file.
    const int dir = ::open(QFile::encodeName(info.absolutePath()).constData(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return 0;
}
} // namespace

QString readIdePath()
{
    const QString path = settingsFile();
    const OldFile file = readOldFile(linkTarget(path), path);
    if (!file.exists || file.failure.failed())
        return {};
    return iniString(file.bytes, group, key).value_or(QString());
}

document::Failure storeIdePath(const QString& idePath)
{
    const QString path = settingsFile();
    const QString target = linkTarget(path);
    const OldFile old = readOldFile(target, path);
    if (old.failure.failed())
        return old.failure;
    if (const int error = replaceFile(target, withIniString(old.bytes, group, key, idePath), old))
        return document::systemFailure(path, error);
    return {};
}

} // namespace ide
