/*
 * Loops over pwrite until the whole range is written, leaving the descriptor's file position
 * alone.
 */
#include "core/write_all.h"

#include <cerrno>

#include <unistd.h>

namespace document {

int writeAllAt(int fd, const char* data, qint64 size, qint64 at)
{
    for (qint64 done = 0; done < size;) {
        const ssize_t n = ::pwrite(fd, data + done, size_t(size - done), off_t(at + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        // No progress and no errno: returning here keeps the loop from running forever.
        if (n == 0)
            return ENOSPC;
        done += n;
    }
    return 0;
}

} // namespace document
