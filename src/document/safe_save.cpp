#include "document/safe_save.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {
// The folder of the file a path finally names (after its links) takes no new entries.
bool folderRefusesNewFiles(const QString& path)
{
    const QFileInfo info(path);
    const QString target = info.isSymLink() ? info.canonicalFilePath() : info.absoluteFilePath();
#ifdef Q_OS_UNIX
    const QByteArray folder = QFile::encodeName(QFileInfo(target).absolutePath());
    return ::access(folder.constData(), W_OK) != 0;
#else
    return !QFileInfo(QFileInfo(target).absolutePath()).isWritable();
#endif
}

// Written over the old bytes, so it must not begin what it cannot finish: the room for the
// new text is reserved first (a full disk then refuses before a byte changes), the old file
// is not truncated before the new bytes stand in it, and only then is it cut to their length.
document::Failure writeInPlace(const QString& path, const QByteArray& bytes)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return document::systemFailure(path, errno);
    const auto fail = [&](int err) {
        ::close(fd);
        return document::systemFailure(path, err);
    };
#ifdef Q_OS_LINUX
    // Keeping the size: a refusal half-way leaves the file as long as it was.
    if (!bytes.isEmpty() && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(bytes.size())) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS)
        return fail(errno);
#endif
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n =
            ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail(n < 0 ? errno : EIO);
        done += n;
    }
    if (::ftruncate(fd, off_t(bytes.size())) != 0 || ::fsync(fd) != 0)
        return fail(errno);
    if (::close(fd) != 0)
        return document::systemFailure(path, errno);
    return {};
#else
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size() || !file.flush()) {
        document::Failure f = document::systemFailure(path, errno ? errno : EIO);
        return f;
    }
    file.close();
    if (file.error() != QFileDevice::NoError)
        return document::systemFailure(path, errno ? errno : EIO);
    return {};
#endif
}

} // namespace

namespace document {

Failure saveBytes(const QString& path, const QByteArray& bytes, bool durable)
{
    Q_UNUSED(durable);
    // A temporary file beside the target, renamed over it once complete, so a failure at any
    // point leaves the old file as it was. Where the folder does not allow that but the file
    // itself is writable, the file is written in place.
    // QSaveFile's own fallback would truncate the old file before writing; ours does not.
    // QSaveFile reports no errno; the one its failing call left is the system's reason.
    const auto lastError = [] { return errno ? errno : EIO; };
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly)) {
        const int err = lastError();
        // The folder denies access, or is immutable, which means the same here.
        if (folderRefusesNewFiles(path) && QFileInfo(path).isFile())
            return writeInPlace(path, bytes);
        return document::systemFailure(path, err);
    }
    errno = 0;
    if (file.write(bytes) != bytes.size()) {
        const int err = lastError();
        file.cancelWriting();
        return document::systemFailure(path, err);
    }
    errno = 0;
    if (!file.commit())
        return document::systemFailure(path, lastError());
    return {};
}

} // namespace document
