#include "core/safe_save.h"

#include "core/extra_attributes.h"
#include "core/in_place_backup.h"
#include "core/link_rule.h"
#include "core/stale_temporaries.h"
#include "core/write_all.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
using document::copyExtraAttributes;
using document::Failure;
using document::failure;
using document::FailureKind;
using document::systemFailure;

// The bytes of the file, in pieces written one after the other: at hand, or made while they are
// written. ready() says whether they may take the old ones' place (see saveBytes).
class Bytes {
public:
    Bytes(std::span<const QByteArrayView> pieces, const std::function<bool()>* ready)
        : m_pieces(pieces), m_ready(ready)
    {
        for (QByteArrayView piece : pieces)
            m_size += piece.size();
    }
    explicit Bytes(const document::NextPiece& next) : m_next(&next) {}

    // Bytes made while written have no size before they are; a write in place needs both.
    bool atHand() const { return m_next == nullptr; }
    qint64 size() const { return m_size; }
    bool ready() const { return !m_ready || !*m_ready || (*m_ready)(); }

    // Gives each piece in turn to `write`, which answers 0 or an errno: 0, the first errno, or
    // ECANCELED when a piece could not be made.
    template <typename Write> int eachPiece(Write&& write) const
    {
        if (atHand()) {
            for (QByteArrayView piece : m_pieces)
                if (const int err = write(piece))
                    return err;
            return 0;
        }
        for (;;) {
            QByteArrayView piece;
            if (!(*m_next)(piece))
                return ECANCELED;
            if (piece.isEmpty())
                return 0;
            if (const int err = write(piece))
                return err;
        }
    }

private:
    std::span<const QByteArrayView> m_pieces;
    const std::function<bool()>* m_ready = nullptr;
    const document::NextPiece* m_next = nullptr;
    qint64 m_size = 0;
};

#ifdef Q_OS_UNIX
// The folder of the file a path finally names (after its links) takes no new entries.
bool folderRefusesNewFiles(const QString& target)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(target).absolutePath());
    return ::access(folder.constData(), W_OK) != 0;
}

int writeAll(int fd, const char* data, qint64 size, off_t at)
{
    return document::writeAllAt(fd, data, size, qint64(at));
}

int writeAll(int fd, const Bytes& bytes, off_t at)
{
    return bytes.eachPiece([&](QByteArrayView piece) {
        const int err = writeAll(fd, piece.data(), piece.size(), at);
        at += off_t(piece.size());
        return err;
    });
}

// The same for a new file that must reach the disk: every stretch is sent on to the disk as soon
// as it is written, without waiting for it, so that the disk is busy while the next ones are
// still being copied or made, and the sync at the end has only the last ones left to wait for.
int writeAllToDisk(int fd, const Bytes& bytes)
{
    constexpr qint64 stretch = qint64(1) << 20;
    off_t at = 0;
    return bytes.eachPiece([&](QByteArrayView piece) {
        int err = 0;
        for (qint64 done = 0; done < piece.size() && err == 0;) {
            const qint64 n = qMin(stretch, piece.size() - done);
            err = writeAll(fd, piece.data() + done, n, at);
#ifdef Q_OS_LINUX
            if (err == 0)
                (void)::sync_file_range(fd, at, off_t(n), SYNC_FILE_RANGE_WRITE);
#endif
            at += off_t(n);
            done += n;
        }
        return err;
    });
}

// Makes sure that writing the first `size` bytes of the file cannot run out of room, without
// changing what it holds. fallocate reserves the blocks; where the file system has no
// fallocate (ext2, NFS before 4.2, FAT) the missing bytes are appended past the old end and
// synced, and a full disk cuts the file back to its old length. 0 or the errno that refused.
int reserveRoom(int fd, qint64 size, qint64 oldSize)
{
    if (size == 0)
        return 0;
#ifdef Q_OS_LINUX
    // Keeping the size: a refusal half-way leaves the file as long as it was. It also fills
    // any holes of a sparse file.
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(size)) == 0)
        return 0;
    if (errno != EOPNOTSUPP && errno != ENOSYS)
        return errno;
#endif
    if (size <= oldSize)
        return 0;
    const QByteArray zeros(qMin<qint64>(size - oldSize, 1 << 20), '\0');
    int err = 0;
    for (qint64 at = oldSize; at < size && err == 0; at += zeros.size())
        err = writeAll(fd, zeros.constData(), qMin<qint64>(zeros.size(), size - at), off_t(at));
    // Some file systems (NFS among them) find out that the room is missing only here.
    if (err == 0 && ::fsync(fd) != 0)
        err = errno;
    // Cutting back is the best that can be done; the reservation's own error is the one to
    // report.
    if (err != 0 && ::ftruncate(fd, off_t(oldSize)) != 0) {
    }
    return err;
}

// Written over the old bytes, so it must not begin what it cannot finish: the room for the
// new text is reserved first (a full disk then refuses before a byte changes), the old file
// is not truncated before the new bytes stand in it, and only then is it cut to their length.
// A copy-on-write disk may still run out of room half-way, as may a crash stop the write: a
// copy of the old bytes, made first, is what puts them back. It keeps the file's owner, group,
// mode and hard links.
Failure writeInPlace(const QString& path, const QString& target, const Bytes& bytes, bool durable)
{
    if (!bytes.ready())
        return systemFailure(path, ECANCELED);
    // Without blocking: a pipe put in the file's place since it was checked would otherwise
    // hold the window until some reader came. What was opened is checked once more. The file
    // the links led to is opened, not followed again: a link put in its place since then
    // would get round the rule the links were judged by.
    const int fd = ::open(QFile::encodeName(target).constData(),
                          O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return errno == ENXIO ? failure(FailureKind::NotRegularFile, path)
                              : systemFailure(path, errno);
    const auto fail = [&](int err) {
        ::close(fd);
        return systemFailure(path, err);
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return fail(errno);
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return failure(S_ISDIR(st.st_mode) ? FailureKind::IsFolder : FailureKind::NotRegularFile,
                       path);
    }
    // A write stopped half-way is undone from a complete copy of the old bytes.
    document::InPlaceBackup backup;
    if (const Failure noCopy = backup.make(path, st); noCopy.failed()) {
        ::close(fd);
        return noCopy;
    }
    int err = reserveRoom(fd, bytes.size(), qint64(st.st_size));
    if (err == 0)
        err = writeAll(fd, bytes, 0);
    if (err == 0 && (::ftruncate(fd, off_t(bytes.size())) != 0 || (durable && ::fsync(fd) != 0)))
        err = errno;
    if (err != 0) {
        const Failure undone = backup.restore(path, fd, err);
        ::close(fd);
        return undone;
    }
    if (::close(fd) != 0)
        return backup.restore(path, -1, errno);
    backup.discard();
    return {};
}

// Bytes made while written are all made first, so that no byte of the old file changes before
// it is certain that every new one can be.
Failure writeInPlaceWhole(const QString& path, const QString& target, const Bytes& bytes,
                          bool durable)
{
    if (bytes.atHand())
        return writeInPlace(path, target, bytes, durable);
    QByteArray whole;
    if (const int err = bytes.eachPiece([&](QByteArrayView piece) {
            whole.append(piece);
            return 0;
        }))
        return systemFailure(path, err);
    const QByteArrayView pieces[] = {whole};
    return writeInPlace(path, target, Bytes(pieces, nullptr), durable);
}

// A name for the new file beside the target, short enough for any target's name: a name of
// up to 255 bytes can take no suffix.
QByteArray temporaryName(const QByteArray& folder)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray name = folder + "/.korvane-";
    for (int i = 0; i < 8; ++i)
        name += letters[QRandomGenerator::global()->bounded(int(sizeof letters) - 1)];
    return name;
}

// A file system that keeps no modes (FUSE ones answer ENOSYS) has none to keep.
bool giveMode(int fd, mode_t mode)
{
    return ::fchmod(fd, mode) == 0 || errno == ENOSYS || errno == EOPNOTSUPP;
}

// Gives the new file the old one's owner, group and permissions before any byte is written,
// so that its readers and writers are the old file's. As root the owner and group are given;
// a user can give the group of the file when the user belongs to it. False when that cannot
// be done.
bool takeOwnersOf(int fd, const struct stat& old)
{
    struct stat now {};
    const bool same =
        ::fstat(fd, &now) == 0 && now.st_uid == old.st_uid && now.st_gid == old.st_gid;
    return (same || ::fchown(fd, old.st_uid, old.st_gid) == 0) && giveMode(fd, old.st_mode & 01777);
}

// The set-user-id and set-group-id bits, once the bytes are written: changing the owner and
// writing both clear them. The system drops those the saver may not set.
void takeSetIdBitsOf(int fd, const struct stat& old)
{
    if (old.st_mode & 06000)
        (void)::fchmod(fd, old.st_mode & 07777);
}

struct NewFile {
    int fd = -1;
    // The file has no name yet (O_TMPFILE): a crash leaves nothing behind.
    bool anonymous = false;
    QByteArray name;
};

// Makes the new file in the folder, with the mode the system gives a new file (the umask
// applies) until the old one's is set. False with errno set when it cannot be made.
bool createIn(const QByteArray& folder, NewFile* file)
{
#ifdef O_TMPFILE
    // Giving it a name later goes through /proc.
    if (::access("/proc/self/fd", X_OK) == 0) {
        file->fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (file->fd >= 0) {
            file->anonymous = true;
            // Held before it has a name, so no moment exists where it looks abandoned.
            (void)document::temporaries::hold(file->fd, {});
            return true;
        }
        // Only a file system without unnamed files is a reason to make a named one.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return false;
    }
#endif
    for (int attempt = 0; attempt < 100; ++attempt) {
        file->name = temporaryName(folder);
        file->fd = ::open(file->name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (file->fd >= 0 && document::temporaries::hold(file->fd, file->name))
            return true;
        if (file->fd >= 0) {
            // Taken for a killed save's before it was held: another name.
            ::close(file->fd);
            file->fd = -1;
            continue;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// Gives an unnamed file a name beside the target. 0 or the errno that refused.
int nameIt(const QByteArray& folder, NewFile* file)
{
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(file->fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        file->name = temporaryName(folder);
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, file->name.constData(),
                     AT_SYMLINK_FOLLOW) == 0)
            return 0;
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

// The new bytes go to a file of their own beside the target, which replaces the old one only
// once complete, so a failure or a crash at any point leaves the old file as it was. With
// durable, the bytes reach the disk before the rename, and the rename before the return.
// *madeNoFile tells that the failure came before anything was written; *ownersNotKept that the
// old file's owner or group could not be given to the new one (nothing is then written, unless
// ownersOptional: the new file is then the saver's, with the old one's permissions).
Failure writeBeside(const QString& path, const QString& target, const struct stat* old,
                    const Bytes& bytes, bool durable, bool ownersOptional, bool* madeNoFile,
                    bool* ownersNotKept)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(target).absolutePath());
    // What killed saves left here goes first: on a full disk it may be the room this one needs.
    document::temporaries::removeStale(folder);
    NewFile file;
    if (!createIn(folder, &file)) {
        *madeNoFile = true;
        return systemFailure(path, errno);
    }
    const auto discard = [&] {
        ::close(file.fd);
        if (!file.name.isEmpty())
            ::unlink(file.name.constData());
    };
    if (old && !takeOwnersOf(file.fd, *old)) {
        if (!ownersOptional) {
            discard();
            *ownersNotKept = true;
            return {};
        }
        if (!giveMode(file.fd, old->st_mode & 0777)) {
            const int err = errno;
            discard();
            return systemFailure(path, err);
        }
    }
    // Its access control list and the user's own attributes go with it. The list sets the
    // permission bits once more, to the same ones: the old mode's group bits are the list's mask,
    // which is why a later fchmod (the set-id bits) leaves the list as it was. Where they cannot
    // go, the old file is written in place, as for owners.
    if (old && !copyExtraAttributes(QFile::encodeName(target), file.fd) && !ownersOptional) {
        discard();
        *ownersNotKept = true;
        return {};
    }
    int err = durable ? writeAllToDisk(file.fd, bytes) : writeAll(file.fd, bytes, 0);
    if (err == 0 && old)
        takeSetIdBitsOf(file.fd, *old);
    if (err == 0 && durable && ::fsync(file.fd) != 0)
        err = errno;
    if (err == 0 && !bytes.ready())
        err = ECANCELED;
    if (err == 0 && file.anonymous)
        err = nameIt(folder, &file);
    if (err != 0) {
        discard();
        return systemFailure(path, err);
    }
    // The lock goes with the last descriptor: this one keeps it until the rename, so the
    // complete file never looks like a killed save's.
    const int held = ::dup(file.fd);
    if (held < 0)
        err = errno;
    if (::close(file.fd) != 0 && err == 0)
        err = errno;
    if (err == 0 && ::rename(file.name.constData(), QFile::encodeName(target).constData()) != 0)
        err = errno;
    if (err != 0)
        ::unlink(file.name.constData());
    if (held >= 0)
        ::close(held);
    if (err != 0)
        return systemFailure(path, err);
    // A crash right after the rename could otherwise find the old name again; a folder that
    // cannot be synced still holds the file.
    if (durable) {
        const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            (void)::fsync(dir);
            ::close(dir);
        }
    }
    return {};
}
#endif
} // namespace

namespace document {

Failure saveBytes(const QString& path, const QByteArray& bytes, bool durable, InPlace inPlace)
{
    const QByteArrayView whole[] = {bytes};
    return saveBytes(path, whole, durable, inPlace);
}

namespace {
Failure save(const QString& path, const Bytes& bytes, bool durable, InPlace inPlace)
{
    // A symbolic link is written through: the file it names is the one replaced.
    const FollowedLinks followed = followLinks(path);
    if (followed.error != 0)
        return systemFailure(path, followed.error);
    const QString& target = followed.target;
    struct stat st {};
    const bool exists = ::stat(QFile::encodeName(target).constData(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode))
        return failure(S_ISDIR(st.st_mode) ? FailureKind::IsFolder : FailureKind::NotRegularFile,
                       path);
    // A file of the user's own that its mode keeps the user from writing is read-only to them,
    // as an editor writing in place would find it; replacing it would get round that. Root,
    // whom the kernel lets write it, saves as ever; another user's file gets the system's
    // reason below.
    if (exists && st.st_uid == ::geteuid() &&
        ::access(QFile::encodeName(target).constData(), W_OK) != 0 && errno == EACCES)
        return failure(FailureKind::ReadOnlyFile, path);
    const bool mayWriteInPlace = inPlace == InPlace::WhereNeeded;
    // Another name of the same file would keep the old text if a new file took this name.
    if (mayWriteInPlace && exists && st.st_nlink > 1)
        return writeInPlaceWhole(path, target, bytes, durable);
    bool madeNoFile = false;
    bool ownersNotKept = false;
    const Failure beside = writeBeside(path, target, exists ? &st : nullptr, bytes, durable,
                                       !mayWriteInPlace, &madeNoFile, &ownersNotKept);
    if (!mayWriteInPlace)
        return beside;
    // The new file cannot keep the old one's owner or group: the old file is written instead.
    if (ownersNotKept)
        return writeInPlaceWhole(path, target, bytes, durable);
    // The folder denies access, or is immutable, which means the same here: the file itself
    // may still be written.
    if (madeNoFile && exists && S_ISREG(st.st_mode) && folderRefusesNewFiles(target))
        return writeInPlaceWhole(path, target, bytes, durable);
    return beside;
}
} // namespace

Failure saveBytes(const QString& path, std::span<const QByteArrayView> pieces, bool durable,
                  InPlace inPlace, const std::function<bool()>& ready)
{
    return save(path, Bytes(pieces, &ready), durable, inPlace);
}

Failure saveBytes(const QString& path, const NextPiece& next, bool durable, InPlace inPlace)
{
    return save(path, Bytes(next), durable, inPlace);
}

} // namespace document
