#pragma once

#include "rows.h"

#include <vector>

namespace bench {

// A key near the top of the file against one in the middle, each until the window is idle
// again (`typing.top.idle`).
// Also the CPU a key in the middle takes against a bare QsciScintilla (`typing.cpu.middle`).
std::vector<Row> keysRows(const Input& input, const Options& options);
// A key in the middle of a line of a megabyte against the bare QsciScintilla
// (`longline.1mb.keystroke`); `input` is a file of one such line.
std::vector<Row> longLineKeyRows(const Input& input, const Options& options);

} // namespace bench
