#pragma once

#include <QFile>
#include <QString>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace testing {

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

} // namespace testing
