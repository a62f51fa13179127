#include "core/owner_lock.h"

#include <QFile>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace document {

#ifdef Q_OS_WIN

// A file opened without sharing is the lock: nobody else can open it until the handle is
// closed, which the system does when the program ends.
namespace {
qintptr openUnshared(const QString& path, DWORD disposition)
{
    const HANDLE h =
        ::CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()), GENERIC_READ | GENERIC_WRITE,
                      0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    return h == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<qintptr>(h);
}
void closeHandle(qintptr handle)
{
    ::CloseHandle(reinterpret_cast<HANDLE>(handle));
}
} // namespace

std::unique_ptr<OwnerLock> OwnerLock::create(const QString& path)
{
    const qintptr h = openUnshared(path, CREATE_NEW);
    return h == -1 ? nullptr : std::unique_ptr<OwnerLock>(new OwnerLock(path, h));
}

std::unique_ptr<OwnerLock> OwnerLock::takeOver(const QString& path)
{
    const qintptr h = openUnshared(path, OPEN_EXISTING);
    return h == -1 ? nullptr : std::unique_ptr<OwnerLock>(new OwnerLock(path, h));
}

#else

// flock(): held by the open file, given back when the last descriptor of it closes, which the
// system does when the program ends. Descriptors are closed on exec, so a program the editor
// starts (the IDE) never keeps the lock alive.
namespace {
bool holdExclusive(int fd)
{
    int rc;
    do
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    return rc == 0;
}
void closeHandle(qintptr handle)
{
    ::close(int(handle));
}
} // namespace

std::unique_ptr<OwnerLock> OwnerLock::create(const QString& path)
{
    // Made under a name of its own and locked before it takes its name, so that nobody ever
    // finds the lock file unlocked while its owner runs.
    const QByteArray final = QFile::encodeName(path);
    const QByteArray fresh = final + ".new";
    const int fd =
        ::open(fresh.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    // Another program may have taken the fresh file for an abandoned one and removed it; the
    // rename then fails and the lock guards nothing.
    if (!holdExclusive(fd) || ::link(fresh.constData(), final.constData()) != 0) {
        ::close(fd);
        ::unlink(fresh.constData());
        return nullptr;
    }
    ::unlink(fresh.constData());
    return std::unique_ptr<OwnerLock>(new OwnerLock(path, fd));
}

std::unique_ptr<OwnerLock> OwnerLock::takeOver(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    if (!holdExclusive(fd)) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<OwnerLock>(new OwnerLock(path, fd));
}

#endif

void OwnerLock::release()
{
    if (m_handle == -1)
        return;
        // Removed while still held, so that nobody takes it over in between.
#ifdef Q_OS_WIN
    closeHandle(m_handle);
    QFile::remove(m_path);
#else
    QFile::remove(m_path);
    closeHandle(m_handle);
#endif
    m_handle = -1;
}

OwnerLock::~OwnerLock()
{
    if (m_handle != -1)
        closeHandle(m_handle);
}

} // namespace document
