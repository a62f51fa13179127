#include "core/recovery_copy.h"

#include "core/kept_copies.h"
#include "core/private_folder.h"
#include "core/recovery_write.h"
#include "core/safe_save.h"
#include "core/sectioned_source.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QSocketNotifier>

#ifndef Q_OS_WIN
#include <cerrno>
#include <unistd.h>
#endif

namespace document::recovery {

namespace {

std::optional<Writer> g_writer;
Millis g_pause{0};
Millis g_longest{0};

// An editor's files: "<id>.pas" the copy, "<id>.tmp" a copy being written, "<id>.lock" held
// while the editor runs ("<id>.lock.new" while that is being made). The id is the process id
// and a random number, so no two editors, nor one started after a reboot, share it.
const QRegularExpression& namePattern()
{
    static const QRegularExpression re(
        QStringLiteral(R"(^(\d+-[0-9a-f]{8})\.(pas|tmp|lock|lock\.new)$)"));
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
                continue; // the lock goes with this process; the copy waits for the next start
            adopted.append(r.path);
        }
        QFile::remove(base + QStringLiteral(".tmp"));
        if (lock)
            lock->release();
    }
    return adopted;
}

Writer defaultWriter()
{
    if (g_writer)
        return *g_writer;
#ifdef Q_OS_WIN
    return Writer::Thread;
#else
    return Writer::Fork;
#endif
}

RecoveryFile::RecoveryFile(QObject* parent, Writer writer) : QObject(parent), m_writer(writer)
{
    const SectionedFrame frame = sectionedFrame();
    // The byte order mark first, as the kept copies have it.
    m_before = QByteArrayLiteral("\xEF\xBB\xBF") + frame.before.toUtf8();
    m_between = frame.between.toUtf8();
    m_after = frame.after.toUtf8();
}

RecoveryFile::~RecoveryFile()
{
    // The editor ends normally: the text has gone where it goes (a file, a kept copy, or
    // nowhere by the user's choice), and a copy under way is not needed.
    if (m_child >= 0)
        platform::reap(m_child, /*kill*/ true);
    if (m_thread.joinable())
        m_thread.join();
    if (m_pipe >= 0) {
#ifndef Q_OS_WIN
        ::close(m_pipe);
#endif
    }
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
            m_temp = base + QStringLiteral(".tmp");
            m_nativeFolder = QFile::encodeName(m_folder);
            m_nativeCopy = QFile::encodeName(m_copy);
            m_nativeTemp = QFile::encodeName(m_temp);
        }
    }
    return bool(m_lock);
}

bool RecoveryFile::writing() const
{
    return m_child >= 0 || m_threadRunning;
}

bool RecoveryFile::write(const PaneBytes& bytes)
{
    if (writing() || !own())
        return false;
    m_discardPending = false;
    return m_writer == Writer::Fork ? startFork(bytes) : startThread(bytes);
}

bool RecoveryFile::startFork(const PaneBytes& bytes)
{
    const Piece pieces[] = {
        {m_before.constData(), m_before.size()},   bytes.declaration[0], bytes.declaration[1],
        {m_between.constData(), m_between.size()}, bytes.mainText[0],    bytes.mainText[1],
        {m_after.constData(), m_after.size()},
    };
    int pipe = -1;
    const qint64 child = platform::forkWriter(m_nativeTemp, m_nativeCopy, m_nativeFolder, pieces,
                                              int(std::size(pieces)), &pipe);
    if (child < 0)
        return false;
    m_child = child;
    m_pipe = pipe;
    m_lastOk = false;
    m_notifier = new QSocketNotifier(qintptr(pipe), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &RecoveryFile::onChildPipe);
    return true;
}

void RecoveryFile::onChildPipe()
{
#ifndef Q_OS_WIN
    char said[8];
    const ssize_t n = ::read(m_pipe, said, sizeof said);
    if (n > 0) {
        m_lastOk = said[n - 1] == 1;
        return;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    // The pipe closes as the child ends: waiting for it now takes no time.
    m_notifier->setEnabled(false);
    m_notifier->deleteLater();
    m_notifier = nullptr;
    ::close(m_pipe);
    m_pipe = -1;
    platform::reap(m_child, /*kill*/ false);
    m_child = -1;
    ended(m_lastOk);
#endif
}

bool RecoveryFile::startThread(const PaneBytes& bytes)
{
    // Into the buffer of the last copy, whose pages are already there: into fresh memory the
    // copy of 64 MiB costs several times as much, most of it the system giving the pages.
    qsizetype size = m_before.size() + m_between.size() + m_after.size();
    for (const Piece& p : bytes.declaration)
        size += p.size;
    for (const Piece& p : bytes.mainText)
        size += p.size;
    m_bytes.resize(0);
    m_bytes.reserve(size);
    m_bytes += m_before;
    for (const Piece& p : bytes.declaration)
        m_bytes.append(p.data, p.size);
    m_bytes += m_between;
    for (const Piece& p : bytes.mainText)
        m_bytes.append(p.data, p.size);
    m_bytes += m_after;
    if (m_thread.joinable())
        m_thread.join();
    m_threadRunning = true;
    // The thread reads the buffer alone until it has ended: no copy starts before that.
    m_thread = std::thread([this, copy = m_copy, dir = m_folder] {
        // The one atomic writer, durable; then the rename itself is made durable.
        const bool ok =
            !saveBytes(copy, m_bytes, /*durable*/ true).failed() && platform::syncFolder(dir);
        QMetaObject::invokeMethod(
            this, [this, ok] { ended(ok); }, Qt::QueuedConnection);
    });
    return true;
}

void RecoveryFile::ended(bool ok)
{
    if (m_thread.joinable())
        m_thread.join();
    m_threadRunning = false;
    m_lastOk = ok;
    if (m_discardPending) {
        m_discardPending = false;
        removeFiles();
    }
    emit finished();
}

void RecoveryFile::discard()
{
    if (writing()) {
        m_discardPending = true;
        return;
    }
    removeFiles();
    // Until the panes hold unsaved text again.
    m_bytes = QByteArray();
}

void RecoveryFile::removeFiles()
{
    if (m_copy.isEmpty())
        return;
    QFile::remove(m_copy);
    QFile::remove(m_temp);
}

namespace testing {
void setWriter(std::optional<Writer> writer)
{
    g_writer = writer;
}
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
