#pragma once

#include "input.h"
#include "measure.h"

namespace bench {

// New on the main window holding `program`: with the copy of the discarded text written, and
// without (the same text just saved, so nothing to keep). The ratio is the time the copy adds
// over `limitSeconds`, so the target is 1.
Row keptNewRow(const QString& name, const Program& program, double limitSeconds, int rounds);

} // namespace bench
