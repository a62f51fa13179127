#include "core/stale_temporaries.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace document::temporaries {
namespace {
// flock, tried again when a signal interrupts it. 0 or the errno.
int lockNow(int fd)
{
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}
} // namespace

bool isOurs(const QByteArray& fileName)
{
    static const char prefix[] = ".korvane-";
    const qsizetype start = qsizetype(sizeof prefix) - 1;
    if (fileName.size() != start + 8 || !fileName.startsWith(prefix))
        return false;
    for (qsizetype i = start; i < fileName.size(); ++i) {
        const char c = fileName[i];
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

bool hold(int fd, const QByteArray& name)
{
    // Not waited for: only a save that is removing the file holds it now, or some other
    // program that could hold it for ever.
    const int err = lockNow(fd);
    if (err == EWOULDBLOCK)
        return false;
    // A file system without locks (err set otherwise) cannot be cleaned either: a save that
    // cannot lock a file never removes it.
    if (name.isEmpty())
        return true;
    // Removed in the moment between its making and the lock, by a save that took it for a
    // killed one's: its name may already be another file's.
    struct stat opened {
    }, named{};
    return ::fstat(fd, &opened) == 0 && ::lstat(name.constData(), &named) == 0 &&
           sameFile(opened, named);
}

void removeStale(const QByteArray& folder)
{
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return;
    const int at = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        if (!isOurs(QByteArray::fromRawData(entry->d_name, int(std::strlen(entry->d_name)))))
            continue;
        // Without following a link and without waiting on a pipe: only a regular file counts.
        const int fd =
            ::openat(at, entry->d_name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat opened {
        }, named{};
        // Held, the lock says whether a save still writes it. Once it is ours, the name must
        // still be this file's: another save may have removed it since it was opened here and
        // a new save may have made a file of the same name.
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_nlink == 1 &&
            lockNow(fd) == 0 && ::fstatat(at, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            sameFile(opened, named))
            (void)::unlinkat(at, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}

} // namespace document::temporaries
