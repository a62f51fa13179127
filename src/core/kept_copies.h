#pragma once

#include "core/failure.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringList>

// Nothing asks before the panes are emptied or replaced, or before the window goes, so their
// text is kept instead: one sectioned file per discarded text, in UTF-8 with a byte order mark
// (every character can be stored, and Open reads both panes back exactly), in a private
// folder of the user's. Keeping is best effort: it never stands in the way of the command
// that discards the text.
namespace document::kept {

// How many copies stay; the oldest beyond that are removed.
inline constexpr int kLimit = 50;

// "korvane/kept" under $XDG_STATE_HOME, else under ~/.local/state; on Windows under the
// user's local application data folder.
QString folder();

// Whether text about to be discarded deserves a copy: only when it differs from what was
// last opened or saved, and is not empty (there is nothing to lose then).
bool worthKeeping(bool changedSinceOpenOrSave, bool panesEmpty);

// The file name for a copy made at `when` (local time, to the second); `serial` above 1 tells
// apart copies made in the same second: "2026-12-22_14-03-07.pas", "2026-12-22_14-03-07-2.pas".
QString fileName(const QDateTime& when, int serial = 1);

struct Result {
    QString path;        // the copy written
    Failure failure;     // kind None when it was written
    QStringList removed; // older copies removed to stay within kLimit
    bool ok() const { return !failure.failed(); }
};

// Writes the two pane texts as a new copy in folder() (made private first, refused when it is
// planted), then removes the oldest copies beyond kLimit. Nothing is written when the folder
// is refused.
Result keep(const QString& declaration, const QString& mainText,
            const QDateTime& when = QDateTime::currentDateTime());
// The same from the panes' own UTF-8 bytes, which then need no conversion either way.
Result keepUtf8(QByteArrayView declaration, QByteArrayView mainText,
                const QDateTime& when = QDateTime::currentDateTime());

// Moves a finished file (a copy written elsewhere, e.g. while the user typed) into folder() as
// a copy made at `when`, then removes the oldest beyond kLimit as keep() does. The file stays
// where it was when the folder is refused or the move fails.
Result adopt(const QString& file, const QDateTime& when);

// The copies in `dir`, oldest first. Only names that fileName() makes count: anything else in
// the folder is the user's and left alone.
QStringList copiesOldestFirst(const QString& dir);

} // namespace document::kept
