#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QString>

#include <utility>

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

// The code page of each name on this system: Linux names them as its locales do; on Windows
// the rows take the Windows code page of the same script.
inline QByteArray page(const char* name)
{
#ifdef Q_OS_WIN
    static const QList<std::pair<QByteArray, QByteArray>> windows{
        {"BIG5", "windows-950"},          {"Big5", "windows-950"},
        {"EUC-JP", "windows-20932"},      {"ISO-8859-1", "windows-28591"},
        {"ISO-8859-15", "windows-28605"}, {"KOI8-R", "windows-20866"},
        {"GB2312", "windows-20936"},      {"US-ASCII", "windows-20127"},
    };
    for (const auto& [linux, windowsPage] : windows) {
        if (linux == name)
            return windowsPage;
    }
#endif
    return name;
}

} // namespace fixtures
