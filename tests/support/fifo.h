#pragma once

#include <QFile>
#include <QString>

#include <chrono>
#include <functional>
#include <future>
#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace testing {

#ifndef Q_OS_WIN
inline bool makeFifo(const QString& path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0755) == 0;
}

// Runs what inside a thread of its own and tells whether it came back without a writer ever
// opening the FIFO. Code that waits in open() or read() on it is let go after a while (a
// writer opens it and closes it again, which ends the reading), so a test of such code fails
// instead of hanging.
inline bool returnsWithoutWriter(const QString& fifo, const std::function<void()>& what)
{
    std::future<void> done = std::async(std::launch::async, what);
    if (done.wait_for(std::chrono::seconds(10)) == std::future_status::ready)
        return true;
    while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    }
    return false;
}
#else
// Windows has no FIFO in the file system: what is run only has to come back.
inline bool returnsWithoutWriter(const QString&, const std::function<void()>& what)
{
    std::future<void> done = std::async(std::launch::async, what);
    return done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
}
#endif

} // namespace testing
