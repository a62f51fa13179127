#pragma once

// The document commands of the main window. Form1 only forwards to them. They move its two
// panes to and from sectioned source files through the dialogs of its Codi1; every failure is
// shown to the user and changes nothing.

namespace commands {
// C1[0]: empties both panes.
void newDocument();
// open, C1[1]: shows the open dialog; the panes are replaced only when the chosen file was
// read. A file without a "{main}" marker opens whole in the declaration pane.
void openSource();
// baocun: Module1::SaveSource, then savemun enabled whatever came of it.
void saveAs();
} // namespace commands

namespace Module1 {
// savemun, C1[2]: shows the save dialog and writes the panes. savemun is disabled only when
// the file was written.
void SaveSource();
} // namespace Module1
