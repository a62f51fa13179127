#pragma once

#include "input.h"
#include "measure.h"

namespace bench {

// The window thread's time for one recovery copy of the program in the panes: the panes'
// bytes copied and handed to the thread that writes them. The ratio is the median over
// `limitSeconds`.
Row recoveryCopyRow(const QString& name, const Program& program, double limitSeconds, int rounds);

// The child side: opens the file into the main window and times that many copies; prints the
// median and slowest seconds and the copies written.
int recoveryChild(const QString& path, int rounds);

} // namespace bench
