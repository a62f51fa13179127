#include "core/kept_copies.h"

#include "core/private_folder.h"
#include "core/sectioned_source.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>

#ifdef Q_OS_WIN
#include "core/windows_system.h"
#else
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace document::kept {

namespace {

// Enough for any burst of copies within one second; past that something else is wrong.
constexpr int kMaxSerial = 1000;

const QRegularExpression& namePattern()
{
    static const QRegularExpression re(
        QStringLiteral(R"(^(\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2})(?:-(\d+))?\.pas$)"));
    return re;
}

enum class Reserve { Made, Taken, Failed };

// Creates the file empty, failing when the name exists, so that two editors keeping a copy in
// the same second never write over each other's. The writer then replaces it whole.
Reserve reserve(const QString& path, int* error)
{
#ifdef Q_OS_WIN
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return Reserve::Made;
    *error = 0;
    return QFileInfo::exists(path) ? Reserve::Taken : Reserve::Failed;
#else
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        ::close(fd);
        return Reserve::Made;
    }
    *error = errno;
    return errno == EEXIST ? Reserve::Taken : Reserve::Failed;
#endif
}

struct Entry {
    QString name;
    QDateTime modified;
    QString stamp;
    int serial;
};

} // namespace

QString folder()
{
#ifdef Q_OS_WIN
    const QString base = localAppDataFolder();
#else
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
#endif
    return QDir::cleanPath(base + QStringLiteral("/korvane/kept"));
}

bool worthKeeping(bool changedSinceOpenOrSave, bool panesEmpty)
{
    return changedSinceOpenOrSave && !panesEmpty;
}

QString fileName(const QDateTime& when, int serial)
{
    const QString stamp = when.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    if (serial <= 1)
        return stamp + QStringLiteral(".pas");
    return stamp + QStringLiteral("-%1.pas").arg(serial);
}

QStringList copiesOldestFirst(const QString& dir)
{
    std::vector<Entry> entries;
    const QFileInfoList infos =
        QDir(dir).entryInfoList(QDir::Files | QDir::NoSymLinks | QDir::Hidden | QDir::System);
    for (const QFileInfo& info : infos) {
        const QRegularExpressionMatch m = namePattern().match(info.fileName());
        if (!m.hasMatch())
            continue;
        const int serial = m.capturedLength(2) ? m.captured(2).toInt() : 1;
        entries.push_back({info.fileName(), info.lastModified(), m.captured(1), serial});
    }
    // By the time they were written; the names only break ties, since local time can go
    // back (the end of summer time, a corrected clock) and the newest copy must not be taken
    // for the oldest.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.modified != b.modified)
            return a.modified < b.modified;
        if (a.stamp != b.stamp)
            return a.stamp < b.stamp;
        return a.serial < b.serial;
    });
    QStringList names;
    names.reserve(qsizetype(entries.size()));
    for (const Entry& e : entries)
        names.append(e.name);
    return names;
}

namespace {

// Makes the folder private and takes a fresh name in it for a copy made at `when`.
Failure reserveName(const QString& dir, const QDateTime& when, QString* path)
{
    if (const Failure refused = ensurePrivateFolder(dir); refused.failed())
        return refused;
    for (int serial = 1; serial <= kMaxSerial; ++serial) {
        const QString candidate = dir + QLatin1Char('/') + fileName(when, serial);
        int error = 0;
        switch (reserve(candidate, &error)) {
        case Reserve::Made:
            *path = candidate;
            return {};
        case Reserve::Taken:
            break;
        case Reserve::Failed:
            return systemFailure(candidate, error);
        }
    }
    return failure(FailureKind::System, dir);
}

// Removes the oldest copies beyond kLimit, `written` counted among the newest.
QStringList prune(const QString& dir, const QString& written)
{
    QStringList removed;
    const QString name = QFileInfo(written).fileName();
    QStringList copies = copiesOldestFirst(dir);
    copies.removeOne(name);
    for (qsizetype excess = copies.size() + 1 - kLimit, i = 0; i < excess; ++i) {
        if (QFile::remove(dir + QLatin1Char('/') + copies[i]))
            removed.append(copies[i]);
    }
    return removed;
}

} // namespace

namespace {
// UTF-8 stores every character, and its byte order mark makes Open read it as UTF-8 whatever
// the system code page. A copy is not worth waiting for the disk.
const WriteOptions kCopyOptions{"UTF-8", /*byteOrderMark*/ true, /*durable*/ false};

template <typename Write> Result keepWith(const QDateTime& when, Write write)
{
    Result result;
    const QString dir = folder();
    QString path;
    result.failure = reserveName(dir, when, &path);
    if (result.failure.failed())
        return result;
    result.failure = write(path);
    if (result.failure.failed()) {
        QFile::remove(path);
        return result;
    }
    result.path = path;
    result.removed = prune(dir, path);
    return result;
}
} // namespace

Result keep(const QString& declaration, const QString& mainText, const QDateTime& when)
{
    return keepWith(when, [&](const QString& path) {
        return writeSectionedSource(path, declaration, mainText, kCopyOptions);
    });
}

Result keepUtf8(QByteArrayView declaration, QByteArrayView mainText, const QDateTime& when)
{
    return keepWith(when, [&](const QString& path) {
        return writeSectionedSourceUtf8(path, declaration, mainText, kCopyOptions);
    });
}

Result adopt(const QString& file, const QDateTime& when)
{
    Result result;
    const QString dir = folder();
    QString path;
    result.failure = reserveName(dir, when, &path);
    if (result.failure.failed())
        return result;
#ifdef Q_OS_WIN
    const bool moved = QFile::remove(path) && QFile::rename(file, path);
    const int error = 0;
#else
    // Over the reserved name in one step: the name is never free for someone else to take.
    const bool moved =
        ::rename(QFile::encodeName(file).constData(), QFile::encodeName(path).constData()) == 0;
    const int error = errno;
#endif
    if (!moved) {
        QFile::remove(path);
        result.failure = systemFailure(file, error);
        return result;
    }
    result.path = path;
    result.removed = prune(dir, path);
    return result;
}

} // namespace document::kept
