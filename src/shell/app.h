#pragma once

// Sets up the application (names the desktop and the settings use), shows the splash window
// and runs until the last shown window is closed.
int runKorvane(int argc, char* argv[]);
