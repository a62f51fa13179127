#pragma once

// What Form1's menu entries and buttons do. Form1 only forwards; each subsystem defines its
// own commands (document/, ide/, info/).
namespace commands {
// C1[0]: empties both panes.
void newDocument();
// open, C1[1]: shows the open dialog; the panes are replaced only when the chosen file was
// read. A file without a "{main}" marker opens whole in the declaration pane.
void openSource();
// savemun, C1[2] is Module1::SaveSource (document/file_commands.h).
// baocun: Module1::SaveSource, then savemun enabled whatever came of it.
void saveAs();
void run();             // C1[3]
void showIdeLocation(); // pascalideside
void showAbout();       // guanyumun
void openHomepage();    // hpmun
void openEmail();       // emailmun
} // namespace commands
