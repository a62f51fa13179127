#pragma once

#include <QString>

#include <memory>

namespace document {

// A lock that a running program holds on a file of its own for as long as it lives: the
// system lets it go when the program ends in any way (a crash, kill -9, a power cut), so
// another program can tell whether the files that go with it still have an owner.
class OwnerLock {
public:
    ~OwnerLock();
    OwnerLock(const OwnerLock&) = delete;
    OwnerLock& operator=(const OwnerLock&) = delete;

    // Makes the lock file at `path`, which must not exist yet, and holds it. Null when it
    // cannot be made or is taken before it could be held.
    static std::unique_ptr<OwnerLock> create(const QString& path);
    // Holds an existing lock file whose owner has ended. Null when its owner is still running
    // or the file cannot be opened (a missing file included).
    static std::unique_ptr<OwnerLock> takeOver(const QString& path);

    // Lets go and removes the lock file.
    void release();

private:
    OwnerLock(QString path, qintptr handle) : m_path(std::move(path)), m_handle(handle) {}
    QString m_path;
    qintptr m_handle;
};

} // namespace document
