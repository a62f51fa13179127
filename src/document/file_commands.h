#pragma once

// The document commands of the main window. They move Form1's two panes to and from
// sectioned source files through the dialogs of its Codi1; every failure is shown to the user
// and changes nothing.

// C1[0]: empties both panes.
void NewDocument();

// open, C1[1]: shows the open dialog; the panes are replaced only when the chosen file was
// read. A file without a "{main}" marker opens whole in the declaration pane.
void OpenSource();

namespace Module1 {
// savemun, C1[2]: shows the save dialog and writes the panes. savemun is disabled only when
// the file was written; returns whether it was.
bool SaveSource();
} // namespace Module1

// baocun: SaveSource, then savemun enabled whatever came of it.
void SaveAs();
