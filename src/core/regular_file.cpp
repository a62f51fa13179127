/*
 * On Unix the path is opened first and the descriptor then judged, so the file checked is the one
 * read; elsewhere the path is checked before the open.
 */
#include "core/regular_file.h"

#include <QFileInfo>

#include <cerrno>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace document {

Failure openRegularFileForReading(const QString& path, QFile& file)
{
#ifdef Q_OS_UNIX
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return systemFailure(path, errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // Kept first, since close() may overwrite errno.
        const int err = errno;
        ::close(fd);
        return systemFailure(path, err);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return failure(S_ISDIR(st.st_mode) ? FailureKind::IsFolder : FailureKind::NotRegularFile,
                       path);
    }
    // A regular file never blocks; the flag goes so that nothing later reads it otherwise.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // On success `file` closes the descriptor; every failure after the open closes it here.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return systemFailure(path, EIO);
    }
    return {};
#else
    const QFileInfo info(path);
    if (info.isDir())
        return failure(FailureKind::IsFolder, path);
    // A missing path passes, leaving the open below to fail and give the reason.
    if (info.exists() && !info.isFile())
        return failure(FailureKind::NotRegularFile, path);
    file.setFileName(path);
    // Cleared so that an earlier call's errno is not reported; a failure that leaves it 0 becomes
    // EIO.
    errno = 0;
    if (!file.open(QIODevice::ReadOnly))
        return systemFailure(path, errno ? errno : EIO);
    return {};
#endif
}

} // namespace document
