#pragma once

// What Form1's menu entries and buttons do. Form1 only forwards; each subsystem defines its
// own commands (document/, ide/, info/).
namespace commands {
void newDocument();     // C1[0]
void openSource();      // open, C1[1]: OpenSource
void saveSource();      // savemun, C1[2]: Module1::SaveSource
void saveAs();          // baocun
void run();             // C1[3]
void showIdeLocation(); // pascalideside
void showAbout();       // guanyumun
void openHomepage();    // hpmun
void openEmail();       // emailmun
} // namespace commands
