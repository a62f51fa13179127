#pragma once

// The information commands of the main window's help menu.
namespace commands {
void showAbout();    // guanyumun
void openHomepage(); // hpmun
void openEmail();    // emailmun
} // namespace commands
