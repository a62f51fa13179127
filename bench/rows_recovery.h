#pragma once

#include "input.h"
#include "measure.h"

namespace bench {

// The window thread's time for one recovery copy of the program in the panes: taking the
// panes' bytes and handing them to the writer (a forked child; the thread given a copy is
// shown beside it). The ratio is the median over `limitSeconds`.
Row recoveryCopyRow(const QString& name, const Program& program, double limitSeconds, int rounds);

// The child side: opens the file into the main window and times that many copies with the
// writer named ("fork" or "thread"); prints the median and slowest seconds and the copies
// written.
int recoveryChild(const QString& path, const QString& writer, int rounds);

} // namespace bench
