#pragma once

#include <QString>

namespace shell {

// Gives the application the names the desktop and the settings know it by: the settings
// organization, the application name (also the window class the desktop entry expects) and
// the desktop entry the windows belong to. Needs a QApplication.
void identifyApplication();

// The main window's caption, which message boxes carry too.
QString mainCaption();

// Sets up the application, shows the splash window and runs until the last shown window is
// closed.
int runKorvane(int argc, char* argv[]);

} // namespace shell
