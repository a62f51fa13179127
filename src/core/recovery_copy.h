#pragma once

#include "core/owner_lock.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <chrono>
#include <memory>
#include <thread>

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

// The copy of one running editor. Its files are made at the first write; it removes them when
// it is destroyed (the editor ends normally). The window copies the bytes into a buffer of its
// own (a few milliseconds for 64 MiB) and a thread writes them, so a slow or full disk never
// holds the window.
class RecoveryFile : public QObject {
    Q_OBJECT
public:
    explicit RecoveryFile(QObject* parent = nullptr);
    ~RecoveryFile() override;

    // Starts writing a copy of the bytes; the pieces may change once this returns. False when
    // the folder is refused, or while the thread is busy: writing the last copy, or making the
    // room for a text larger than the last (try again after finished()).
    bool write(const PaneBytes& bytes);
    bool writing() const { return m_busy; }
    // Removes the copy (once a write still going on has ended).
    void discard();

    // The copy's path ("" until the first write).
    QString path() const { return m_copy; }
    // Whether the last write that ended left a complete copy (once writing() is false).
    bool lastWriteSucceeded() const { return m_lastOk; }

Q_SIGNALS:
    void finished();

private:
    bool own();
    void idle();
    void removeFiles();

    std::unique_ptr<OwnerLock> m_lock;
    QString m_copy, m_folder;
    QByteArray m_before, m_between, m_after;
    bool m_lastOk = false;
    bool m_discardPending = false;
    // What the thread works on; the window leaves it alone while busy.
    bool m_busy = false;
    std::thread m_thread;
    std::unique_ptr<char[]> m_buffer;
    qsizetype m_capacity = 0;
    qsizetype m_size = 0;
    std::unique_ptr<char[]> m_grown;
    qsizetype m_grownCapacity = 0;
};

namespace testing {
// Shorter delays for tests and benchmarks; zero restores the usual ones.
void setDelays(Millis pause, Millis longest);
Millis pause();
Millis longest();
} // namespace testing

} // namespace document::recovery
