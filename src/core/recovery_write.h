#pragma once

#include "core/recovery_copy.h"

// What writing a recovery copy needs of the system, apart from the rest.
namespace document::recovery::platform {

// A child process writes the pieces to `temp`, syncs it, renames it to `copy` and syncs the
// folder, then ends; it writes one byte (1 when the copy is complete) into the pipe whose
// read end comes back in *pipe, and closes it when it ends. The pieces are read in the
// child's copy-on-write view of the memory, so they may change once this returns. The child
// id, or -1 when no child could be started (or the system has no fork).
qint64 forkWriter(const QByteArray& temp, const QByteArray& copy, const QByteArray& folder,
                  const Piece* pieces, int count, int* pipe);
// Waits for the child to end (it has closed its pipe); with kill, ends it first.
void reap(qint64 child, bool kill);

// Makes a rename in the folder reach the disk (POSIX; on Windows there is nothing to do).
bool syncFolder(const QString& folder);

} // namespace document::recovery::platform
