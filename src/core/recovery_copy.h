#pragma once

#include "core/owner_lock.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

class QSocketNotifier;

// While the panes hold text that no file holds, a copy of it is written soon after the typing
// pauses, so that a crash, a kill or a power cut costs at most the last seconds of typing. One
// file per running editor, beside the kept copies and in their format; at the next start, a
// copy whose editor no longer runs becomes a kept copy. Nothing is asked and nothing is shown:
// a copy that cannot be written is given up.
namespace document::recovery {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

// A copy follows a pause in the typing of this length, and comes at least this often while the
// typing goes on.
inline constexpr Millis kPause{1500};
inline constexpr Millis kLongest{10000};

// "korvane/recovery" beside the kept copies' folder.
QString folder();

// When the pause timer fires: write now (zero), or wait that much longer. `sinceChange` is the
// time since the last change, `sinceFirstUnwritten` since the first change the copy lacks.
Millis waitBeforeCopy(Millis sinceChange, Millis sinceFirstUnwritten, Millis pause = kPause,
                      Millis longest = kLongest);

// Moves the copies of editors that no longer run into the kept folder, under the time each
// was last written, and removes what those editors left beside them. Copies of running editors
// are left alone. Returns the kept copies made.
QStringList adoptOrphans();

// Bytes that stay where they are until the write has taken them.
struct Piece {
    const char* data = nullptr;
    qsizetype size = 0;
};
// The declaration and the main text, each in at most two pieces (an editor's buffer on both
// sides of its gap).
struct PaneBytes {
    std::array<Piece, 2> declaration;
    std::array<Piece, 2> mainText;
};

// How a copy is written without the window waiting for the disk: by a child process that
// writes from its copy-on-write view of the memory (POSIX), or by a thread given a copy of the
// bytes (anywhere).
enum class Writer { Fork, Thread };
Writer defaultWriter();

// The copy of one running editor. Its files are made at the first write; it removes them when
// it is destroyed (the editor ends normally).
class RecoveryFile : public QObject {
    Q_OBJECT
public:
    explicit RecoveryFile(QObject* parent = nullptr, Writer writer = defaultWriter());
    ~RecoveryFile() override;

    // Starts writing a copy of the bytes; the pieces may change once this returns. False when
    // a write is still going on (try again after finished()) or the folder is refused.
    bool write(const PaneBytes& bytes);
    bool writing() const;
    // Removes the copy (once a write still going on has ended).
    void discard();

    // The copy's path ("" until the first write).
    QString path() const { return m_copy; }
    // Whether the last write that ended left a complete copy.
    bool lastWriteSucceeded() const { return m_lastOk; }

Q_SIGNALS:
    void finished();

private:
    bool own();
    void ended(bool ok);
    void removeFiles();
    bool startFork(const PaneBytes& bytes);
    void onChildPipe();
    bool startThread(const PaneBytes& bytes);

    Writer m_writer;
    std::unique_ptr<OwnerLock> m_lock;
    QString m_copy, m_temp, m_folder;
    QByteArray m_nativeCopy, m_nativeTemp, m_nativeFolder;
    QByteArray m_before, m_between, m_after;
    bool m_lastOk = false;
    bool m_discardPending = false;
    // Fork: the child and the pipe it closes when it ends.
    qint64 m_child = -1;
    int m_pipe = -1;
    QSocketNotifier* m_notifier = nullptr;
    // Thread: the bytes it writes, kept for the next copy.
    QByteArray m_bytes;
    std::thread m_thread;
    bool m_threadRunning = false;
};

namespace testing {
// The writer new copies use, to try the portable one where both exist.
void setWriter(std::optional<Writer> writer);
// Shorter delays for tests and benchmarks; zero restores the usual ones.
void setDelays(Millis pause, Millis longest);
Millis pause();
Millis longest();
} // namespace testing

} // namespace document::recovery
