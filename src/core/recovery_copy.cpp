#include "core/recovery_copy.h"

#include "core/framing.h"
#include "core/kept_copies.h"
#include "core/private_folder.h"
#include "core/safe_save.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

#include <cstring>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <unistd.h>
#endif

namespace document::recovery {

namespace {

Millis g_pause{0};
Millis g_longest{0};

// An editor's files: "<id>.pas" the copy, "<id>.lock" held while the editor runs ("<id>.lock.new"
// while that is being made). The id is the process id and a random number, so no two editors, nor
// one started after a reboot, share it.
const QRegularExpression& namePattern()
{
    static const QRegularExpression re(
        QStringLiteral(R"(^(\d+-[0-9a-f]{8})\.(pas|lock|lock\.new)$)"));
    return re;
}

qint64 processId()
{
#ifdef Q_OS_WIN
    return QCoreApplication::applicationPid();
#else
    return qint64(::getpid());
#endif
}

// Makes a rename in the folder reach the disk (on Windows the file system sees to that).
bool syncFolder(const QString& dir)
{
#ifdef Q_OS_WIN
    Q_UNUSED(dir);
    return true;
#else
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    return (::close(fd) == 0) && synced;
#endif
}

bool isPlainFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && !info.isSymLink();
}

} // namespace

QString folder()
{
    return QFileInfo(kept::folder()).absolutePath() + QStringLiteral("/recovery");
}

Millis waitBeforeCopy(Millis sinceChange, Millis sinceFirstUnwritten, Millis pause, Millis longest)
{
    if (sinceChange >= pause || sinceFirstUnwritten >= longest)
        return Millis{0};
    return std::min(pause - sinceChange, longest - sinceFirstUnwritten);
}

QStringList adoptOrphans()
{
    const QString dir = folder();
    QStringList adopted;
    if (!QFileInfo(dir).exists() || ensurePrivateFolder(dir).failed())
        return adopted;
    QSet<QString> ids;
    for (const QString& name : QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QRegularExpressionMatch m = namePattern().match(name);
        if (m.hasMatch())
            ids.insert(m.captured(1));
    }
    for (const QString& id : std::as_const(ids)) {
        const QString base = dir + QLatin1Char('/') + id;
        const QString lockPath = base + QStringLiteral(".lock");
        // A lock being made that its maker left behind.
        if (const auto fresh = OwnerLock::takeOver(lockPath + QStringLiteral(".new")))
            fresh->release();
        std::unique_ptr<OwnerLock> lock;
        if (QFileInfo(lockPath).exists() || QFileInfo(lockPath).isSymLink()) {
            lock = OwnerLock::takeOver(lockPath);
            if (!lock)
                continue; // its editor still runs
        }
        const QString copy = base + QStringLiteral(".pas");
        if (isPlainFile(copy)) {
            const kept::Result r = kept::adopt(copy, QFileInfo(copy).lastModified());
            if (!r.ok())
                continue; // the lock file stays, and the copy waits for the next start
            adopted.append(r.path);
        }
        if (lock)
            lock->release();
    }
    return adopted;
}

RecoveryFile::RecoveryFile(QObject* parent) : QObject(parent)
{
    // The writer's framing, in UTF-8 with the byte order mark first, as the kept copies have it.
    m_before = QByteArrayLiteral("\xEF\xBB\xBF") + framing::kDeclarationFrame.toByteArray();
    m_between = framing::kCrLf.toByteArray() + framing::kMainFrame.toByteArray();
    m_after = framing::kCrLf.toByteArray();
}

RecoveryFile::~RecoveryFile()
{
    // The editor ends normally: the text has gone where it goes (a file, a kept copy, or
    // nowhere by the user's choice). A write under way is let finish, then removed.
    if (m_thread.joinable())
        m_thread.join();
    removeFiles();
    if (m_lock)
        m_lock->release();
}

bool RecoveryFile::own()
{
    if (m_lock)
        return true;
    const QString dir = folder();
    if (ensurePrivateFolder(dir).failed())
        return false;
    for (int attempt = 0; attempt < 10 && !m_lock; ++attempt) {
        const QString id =
            QStringLiteral("%1-%2")
                .arg(processId())
                .arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
        const QString base = dir + QLatin1Char('/') + id;
        m_lock = OwnerLock::create(base + QStringLiteral(".lock"));
        if (m_lock) {
            m_folder = dir;
            m_copy = base + QStringLiteral(".pas");
        }
    }
    return bool(m_lock);
}

bool RecoveryFile::write(const PaneBytes& bytes)
{
    if (m_busy || !own())
        return false;
    qsizetype size = m_before.size() + m_between.size() + m_after.size();
    for (const Piece& p : bytes.declaration)
        size += p.size;
    for (const Piece& p : bytes.mainText)
        size += p.size;
    if (m_thread.joinable())
        m_thread.join();
    m_busy = true;
    m_discardPending = false;

    if (size > m_capacity) {
        // A block whose pages are all there, made by the thread: copying into fresh memory
        // costs the window several times as much (75 ms rather than 10 for 64 MiB), most of it
        // the system handing out the pages. Room for some typing on top.
        const qsizetype room = size + size / 8 + 65536;
        m_thread = std::thread([this, room] {
            m_grown = std::make_unique<char[]>(size_t(room)); // zeroed: every page touched
            m_grownCapacity = room;
            QMetaObject::invokeMethod(this, &RecoveryFile::idle, Qt::QueuedConnection);
        });
        return false;
    }

    char* out = m_buffer.get();
    const auto put = [&out](const char* data, qsizetype n) {
        if (n > 0)
            std::memcpy(out, data, size_t(n));
        out += n;
    };
    put(m_before.constData(), m_before.size());
    for (const Piece& p : bytes.declaration)
        put(p.data, p.size);
    put(m_between.constData(), m_between.size());
    for (const Piece& p : bytes.mainText)
        put(p.data, p.size);
    put(m_after.constData(), m_after.size());
    m_size = size;
    m_thread = std::thread([this] {
        // The one atomic writer, durable; then the rename itself is made durable.
        m_lastOk = !saveBytes(m_copy, QByteArray::fromRawData(m_buffer.get(), m_size),
                              /*durable*/ true)
                        .failed() &&
                   syncFolder(m_folder);
        QMetaObject::invokeMethod(this, &RecoveryFile::idle, Qt::QueuedConnection);
    });
    return true;
}

void RecoveryFile::idle()
{
    if (m_thread.joinable())
        m_thread.join();
    m_busy = false;
    if (m_grown) {
        m_buffer = std::move(m_grown);
        m_capacity = m_grownCapacity;
    }
    if (m_discardPending) {
        m_discardPending = false;
        discard();
    }
    emit finished();
}

void RecoveryFile::discard()
{
    if (m_busy) {
        m_discardPending = true;
        return;
    }
    removeFiles();
    // Until the panes hold unsaved text again.
    m_buffer.reset();
    m_capacity = 0;
}

void RecoveryFile::removeFiles()
{
    if (!m_copy.isEmpty())
        QFile::remove(m_copy);
}

namespace testing {
void setDelays(Millis pause, Millis longest)
{
    g_pause = pause;
    g_longest = longest;
}
Millis pause()
{
    return g_pause.count() > 0 ? g_pause : kPause;
}
Millis longest()
{
    return g_longest.count() > 0 ? g_longest : kLongest;
}
} // namespace testing

} // namespace document::recovery
