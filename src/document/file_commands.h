#pragma once

// The document commands of the main window (declared with the others in shell/commands.h).
// They move Form1's two panes to and from sectioned source files through the dialogs of its
// Codi1; every failure is shown to the user and changes nothing.

namespace Module1 {
// savemun, C1[2]: shows the save dialog and writes the panes. savemun is disabled only when
// the file was written.
void SaveSource();
} // namespace Module1
