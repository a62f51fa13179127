#pragma once

#include "rows.h"

namespace bench {

// The Save button of the main window holding the program of `input`, its file already named
// (the dialog answered with that name through its test answerer), until the file is complete
// on the disk; against the same bytes written through QSaveFile, flushed and synced. The row is
// named by the program's size in UTF-8, `programMiB`, and the input's encoding unless UTF-8.
Row saveRow(const Input& input, int programMiB, const Options& options);

// The peak resident memory during that Save, in a child process, against the peak of the
// open document (Open and the first paint).
Row saveMemoryRow(const Input& input, int programMiB);

// The child side of saveMemoryRow: prints the open document's peak, then the peak during the
// Save, in KiB.
int saveMemoryChild(const QString& path);

} // namespace bench
