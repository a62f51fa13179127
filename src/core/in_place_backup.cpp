#include "core/in_place_backup.h"

#include "core/kept_copies.h"
#include "core/private_folder.h"
#include "core/write_all.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#ifdef Q_OS_LINUX
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif

namespace document {
namespace {

constexpr qint64 kChunk = 1 << 20;
// What a disk writes as one: a copy-on-write one needs a new block for each written to.
constexpr qint64 kBlock = 4096;

QByteArray randomTail()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray tail;
    for (int i = 0; i < 8; ++i)
        tail += letters[QRandomGenerator::global()->bounded(int(sizeof letters) - 1)];
    return tail;
}

// The copy's file in the folder, named after the file where the name leaves room for the
// suffix. Readable by the saver only, until it is given the old file's readers. The
// descriptor, or -1 with errno set.
int createCopy(const QByteArray& folder, const QByteArray& fileName, QByteArray* name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray base = fileName + ".korvane-old-" + randomTail();
        if (base.size() > NAME_MAX)
            base = "korvane-old-" + randomTail();
        *name = folder + '/' + base;
        const int fd =
            ::open(name->constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

// The folder refuses a new entry, as opposed to having no room for one.
bool refusesEntries(int err)
{
    return err == EACCES || err == EPERM || err == EROFS;
}

int preadAll(int fd, char* data, qint64 size, qint64 at, qint64* got)
{
    *got = 0;
    while (*got < size) {
        const ssize_t n = ::pread(fd, data + *got, size_t(size - *got), off_t(at + *got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            break;
        *got += n;
    }
    return 0;
}

// Copies the first `size` bytes. A clone shares the blocks, so it needs no room for them; the
// kernel's own copy may clone too (NFS, xfs) and otherwise saves a trip through this process.
// 0 or the errno that stopped it.
int copyBytes(int from, int to, qint64 size)
{
    qint64 done = 0;
#ifdef Q_OS_LINUX
    if (::ioctl(to, FICLONE, from) == 0)
        return 0;
    while (done < size) {
        loff_t in = done, out = done;
        const ssize_t n = ::copy_file_range(from, &in, to, &out, size_t(size - done), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && done == 0 &&
            (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP))
            break; // not between these files: copied below
        if (n < 0)
            return errno;
        if (n == 0)
            return EAGAIN; // the file got shorter while it was copied
        done += n;
    }
#endif
    QByteArray buffer(int(qMin(kChunk, qMax<qint64>(size, 1))), Qt::Uninitialized);
    while (done < size) {
        qint64 got = 0;
        if (const int err =
                preadAll(from, buffer.data(), qMin<qint64>(kChunk, size - done), done, &got))
            return err;
        if (got == 0)
            return EAGAIN;
        if (const int err = writeAllAt(to, buffer.constData(), got, done))
            return err;
        done += got;
    }
    return 0;
}

void syncFolderOf(const QByteArray& name)
{
    const QByteArray folder = name.left(qMax<qsizetype>(1, name.lastIndexOf('/')));
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
}

} // namespace

QString inPlaceFolder()
{
    // Beside the kept copies, so the same state folder holds all the text kept for the user.
    return QDir::cleanPath(kept::folder() + QStringLiteral("/../in-place"));
}

InPlaceBackup::~InPlaceBackup()
{
    if (m_read >= 0)
        ::close(m_read);
    if (m_copy >= 0)
        ::close(m_copy);
}

Failure InPlaceBackup::make(const QString& path, const struct stat& old)
{
    // Opened afresh for reading: the file may be writable only. It must be the file about to
    // be written, not one that took its name since.
    m_read = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (m_read < 0)
        return systemFailure(path, errno);
    struct stat now {};
    if (::fstat(m_read, &now) != 0)
        return systemFailure(path, errno);
    if (now.st_dev != old.st_dev || now.st_ino != old.st_ino)
        return systemFailure(path, EAGAIN);
    m_size = qint64(old.st_size);

    const QFileInfo info(path);
    const QString resolved = info.canonicalFilePath();
    const QFileInfo target(resolved.isEmpty() ? info.absoluteFilePath() : resolved);
    const QByteArray fileName = QFile::encodeName(target.fileName());
    m_copy = createCopy(QFile::encodeName(target.absolutePath()), fileName, &m_name);
    if (m_copy < 0) {
        int err = errno;
        // A folder that takes no new files is why the file is written in place at all: the
        // copy then goes to the user's own folder, on another disk perhaps, from where it can
        // still be written back.
        if (!refusesEntries(err))
            return systemFailure(path, err);
        const QString own = inPlaceFolder();
        const Failure refused = ensurePrivateFolder(own);
        if (refused.failed())
            return systemFailure(path, refused.kind == FailureKind::System ? refused.error : err);
        m_copy = createCopy(QFile::encodeName(own), fileName, &m_name);
        if (m_copy < 0)
            return systemFailure(path, errno);
    }
    // The copy may be read by whoever may read the file, and by no one else: the old file's
    // readers where it can be given the old file's owner and group, the saver alone otherwise.
    struct stat copy {};
    if (::fstat(m_copy, &copy) == 0 && ((copy.st_uid == old.st_uid && copy.st_gid == old.st_gid) ||
                                        ::fchown(m_copy, old.st_uid, old.st_gid) == 0))
        (void)::fchmod(m_copy, old.st_mode & 0666);
    m_sameDevice = copy.st_dev == old.st_dev;

    int err = copyBytes(m_read, m_copy, m_size);
    if (err == 0 && (::fstat(m_copy, &copy) != 0 || qint64(copy.st_size) != m_size))
        err = EAGAIN;
    if (err == 0 && ::fsync(m_copy) != 0)
        err = errno;
    if (err != 0) {
        discard();
        return systemFailure(path, err);
    }
    syncFolderOf(m_name);
    return {};
}

bool InPlaceBackup::sameAsCopy() const
{
    struct stat file {
    }, copy{};
    if (::fstat(m_read, &file) != 0 || ::fstat(m_copy, &copy) != 0 ||
        qint64(file.st_size) != m_size || qint64(copy.st_size) != m_size)
        return false;
    QByteArray a(int(qMin(kChunk, qMax<qint64>(m_size, 1))), Qt::Uninitialized);
    QByteArray b(a.size(), Qt::Uninitialized);
    for (qint64 at = 0; at < m_size; at += kChunk) {
        const qint64 want = qMin(kChunk, m_size - at);
        qint64 gotA = 0, gotB = 0;
        if (preadAll(m_read, a.data(), want, at, &gotA) != 0 ||
            preadAll(m_copy, b.data(), want, at, &gotB) != 0 || gotA != want || gotB != want ||
            std::memcmp(a.constData(), b.constData(), size_t(want)) != 0)
            return false;
    }
    return true;
}

// Puts the copy's bytes back into the file: cut to its old length, then the copy's blocks
// cloned back where they can be (which needs no room), else only the blocks that differ
// written back (a copy-on-write disk needs room for every block written). 0 or an errno.
int InPlaceBackup::putBack(int fd)
{
    if (::ftruncate(fd, off_t(m_size)) != 0)
        return errno;
    if (sameAsCopy())
        return 0;
#ifdef Q_OS_LINUX
    if (m_sameDevice && ::ioctl(fd, FICLONE, m_copy) == 0)
        return ::fsync(fd) == 0 ? 0 : errno;
#endif
    QByteArray a(int(qMin(kChunk, qMax<qint64>(m_size, 1))), Qt::Uninitialized);
    QByteArray b(a.size(), Qt::Uninitialized);
    for (qint64 at = 0; at < m_size; at += kChunk) {
        const qint64 want = qMin(kChunk, m_size - at);
        qint64 gotA = 0, gotB = 0;
        if (const int err = preadAll(m_copy, b.data(), want, at, &gotB))
            return err;
        if (gotB != want)
            return EIO;
        if (preadAll(m_read, a.data(), want, at, &gotA) != 0 || gotA != want) {
            if (const int err = writeAllAt(fd, b.constData(), want, at))
                return err;
            continue;
        }
        // Block by block, each run of changed ones in one write.
        for (qint64 from = 0; from < want;) {
            const auto differs = [&](qint64 block) {
                const qint64 n = qMin(kBlock, want - block);
                return std::memcmp(a.constData() + block, b.constData() + block, size_t(n)) != 0;
            };
            if (!differs(from)) {
                from += kBlock;
                continue;
            }
            qint64 to = from + kBlock;
            while (to < want && differs(to))
                to += kBlock;
            to = qMin(to, want);
            if (const int err = writeAllAt(fd, b.constData() + from, to - from, at + from))
                return err;
            from = to;
        }
    }
    return ::fsync(fd) == 0 ? 0 : errno;
}

Failure InPlaceBackup::restore(const QString& path, int fd, int err)
{
    // The descriptor that wrote may be gone (a close that failed): the same file, opened again.
    int own = -1;
    if (fd < 0) {
        own = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        struct stat a {
        }, b{};
        if (own >= 0 && (::fstat(own, &a) != 0 || ::fstat(m_read, &b) != 0 ||
                         a.st_dev != b.st_dev || a.st_ino != b.st_ino)) {
            ::close(own);
            own = -1;
        }
        fd = own;
    }
    const bool back = fd >= 0 && putBack(fd) == 0 && sameAsCopy();
    if (own >= 0)
        ::close(own);
    if (back) {
        discard();
        return systemFailure(path, err);
    }
    Failure damaged = failure(FailureKind::PartlyWritten, path);
    damaged.error = err;
    damaged.oldCopy = QFile::decodeName(m_name);
    return damaged;
}

void InPlaceBackup::discard()
{
    if (m_copy >= 0) {
        ::close(m_copy);
        m_copy = -1;
    }
    if (!m_name.isEmpty())
        ::unlink(m_name.constData());
    m_name.clear();
}

} // namespace document
