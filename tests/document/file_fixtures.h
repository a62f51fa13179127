#pragma once

#include <QFile>
#include <QProcess>
#include <QString>

#include <unistd.h>

// Small helpers for tests that put files on disk.
namespace fixtures {

inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Makes a folder refuse new entries, even to root: the immutable attribute where the file
// system has it, otherwise (for other users) its permissions. Returns false when neither works.
inline bool lockFolder(const QString& dir, bool locked)
{
    if (geteuid() == 0)
        return QProcess::execute(QStringLiteral("chattr"),
                                 {locked ? QStringLiteral("+i") : QStringLiteral("-i"), dir}) == 0;
    const QFile::Permissions rx = QFile::ReadOwner | QFile::ExeOwner;
    return QFile::setPermissions(dir, locked ? rx : rx | QFile::WriteOwner);
}

// The same for one file: it can then not be replaced or written.
inline bool lockFile(const QString& path, bool locked)
{
    if (geteuid() == 0)
        return QProcess::execute(QStringLiteral("chattr"),
                                 {locked ? QStringLiteral("+i") : QStringLiteral("-i"), path}) == 0;
    const QFile::Permissions r = QFile::ReadOwner;
    return QFile::setPermissions(path, locked ? r : r | QFile::WriteOwner);
}

} // namespace fixtures
