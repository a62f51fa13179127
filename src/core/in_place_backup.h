#pragma once

#include "core/failure.h"

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

namespace document {

// A complete copy of a file's old bytes, made before the file is written over in place, so
// that a write that stops half-way can be undone. Overwriting needs new blocks on a
// copy-on-write file system (btrfs, xfs with reflinks) even where the room was reserved, so
// a nearly full disk can stop such a write after part of the new text.
//
// The copy goes beside the file, as a clone of its blocks where the file system can share
// them (no room needed, and cloning back needs none either), else as a plain copy; where the
// folder takes no new files, into the user's own state folder (inPlaceFolder()). It is on the
// disk before a byte of the file changes. It is named after the file with
// ".korvane-old-XXXXXXXX" after it, and is left behind only where the file could not be put
// back, or by a save that was killed while it wrote.
class InPlaceBackup {
public:
    InPlaceBackup() = default;
    InPlaceBackup(const InPlaceBackup&) = delete;
    InPlaceBackup& operator=(const InPlaceBackup&) = delete;
    // Closes what it holds; the copy itself is removed only by restore() and discard().
    ~InPlaceBackup();

    // Copies the file at `path` whose status (that of the descriptor about to write it) is
    // `old`. Kind None when the copy is complete and on the disk; otherwise nothing was
    // changed and the failure says why no copy could be made.
    Failure make(const QString& path, const struct stat& old);

    // After the write in place through `fd` (-1: closed already) failed with errno `err`:
    // puts the old bytes back into the file from the copy. Gives the failure to report: the
    // system's reason when the file holds every old byte again (the copy is then removed);
    // PartlyWritten with the copy's path when it may not (the copy stays).
    Failure restore(const QString& path, int fd, int err);

    // The write succeeded: the copy goes.
    void discard();

    const QByteArray& copyName() const { return m_name; }

private:
    bool sameAsCopy() const;
    int putBack(int fd);

    int m_read = -1; // the file, for reading, to copy it and compare it afterwards
    int m_copy = -1;
    QByteArray m_name;
    qint64 m_size = 0;
    bool m_sameDevice = false;
};

// "korvane/in-place" under $XDG_STATE_HOME, else under ~/.local/state: where the old bytes
// of a file in a folder that takes no new files are kept while it is written.
QString inPlaceFolder();

} // namespace document
