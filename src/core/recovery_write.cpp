#include "core/recovery_write.h"

#include <QFile>

#ifndef Q_OS_WIN
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace document::recovery::platform {

#ifdef Q_OS_WIN

qint64 forkWriter(const QByteArray&, const QByteArray&, const QByteArray&, const Piece*, int, int*)
{
    return -1;
}

void reap(qint64, bool) {}

bool syncFolder(const QString&)
{
    return true;
}

#else

namespace {

bool syncAndClose(int fd)
{
    int rc;
    do
        rc = ::fsync(fd);
    while (rc != 0 && errno == EINTR);
    return (::close(fd) == 0) & (rc == 0);
}

// Only calls that are safe in a child forked from a program with threads: no memory is
// allocated and no lock is taken, since another thread may have held one at the fork.
bool writeReplacing(const char* temp, const char* copy, const char* folder, const Piece* pieces,
                    int count)
{
    const int fd = ::open(temp, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    for (int i = 0; i < count; ++i) {
        for (qsizetype done = 0; done < pieces[i].size;) {
            const ssize_t n = ::write(fd, pieces[i].data + done, size_t(pieces[i].size - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                ::close(fd);
                ::unlink(temp);
                return false;
            }
            done += n;
        }
    }
    if (!syncAndClose(fd) || ::rename(temp, copy) != 0) {
        ::unlink(temp);
        return false;
    }
    const int dir = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return dir >= 0 && syncAndClose(dir);
}

} // namespace

qint64 forkWriter(const QByteArray& temp, const QByteArray& copy, const QByteArray& folder,
                  const Piece* pieces, int count, int* pipe)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        // Logging out ends the editor, which keeps the panes itself; the copy under way is
        // finished rather than left as a temporary file.
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGTERM, &ignore, nullptr);
        ::sigaction(SIGHUP, &ignore, nullptr);
        ::sigaction(SIGINT, &ignore, nullptr);
        ::close(ends[0]);
        const char ok =
            writeReplacing(temp.constData(), copy.constData(), folder.constData(), pieces, count)
                ? 1
                : 0;
        [[maybe_unused]] const ssize_t n = ::write(ends[1], &ok, 1);
        ::_exit(0);
    }
    ::close(ends[1]);
    if (child < 0) {
        ::close(ends[0]);
        return -1;
    }
    *pipe = ends[0];
    return child;
}

void reap(qint64 child, bool kill)
{
    if (kill)
        ::kill(pid_t(child), SIGKILL);
    int status = 0;
    while (::waitpid(pid_t(child), &status, 0) < 0 && errno == EINTR) {
    }
}

bool syncFolder(const QString& folder)
{
    const int dir =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return dir >= 0 && syncAndClose(dir);
}

#endif

} // namespace document::recovery::platform
