#pragma once

#include <QFile>
#include <QProcess>
#include <QString>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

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
#ifdef Q_OS_WIN
    Q_UNUSED(dir);
    Q_UNUSED(locked);
    return false; // a folder's read-only attribute does not stop new files on Windows
#else
    if (geteuid() == 0)
        return QProcess::execute(QStringLiteral("chattr"),
                                 {locked ? QStringLiteral("+i") : QStringLiteral("-i"), dir}) == 0;
    const QFile::Permissions rx = QFile::ReadOwner | QFile::ExeOwner;
    return QFile::setPermissions(dir, locked ? rx : rx | QFile::WriteOwner);
#endif
}

// The same for one file: it can then not be replaced or written (on Windows its read-only
// attribute).
inline bool lockFile(const QString& path, bool locked)
{
#ifndef Q_OS_WIN
    if (geteuid() == 0)
        return QProcess::execute(QStringLiteral("chattr"),
                                 {locked ? QStringLiteral("+i") : QStringLiteral("-i"), path}) == 0;
#endif
    const QFile::Permissions r = QFile::ReadOwner;
    return QFile::setPermissions(path, locked ? r : r | QFile::WriteOwner);
}

} // namespace fixtures
