#pragma once

#include <optional>

// What the program does before it opens a window: answer --help and --version, and say so
// plainly when there is no graphical desktop to open one on.
namespace shell::startup {

// Prints the help or the version text when an argument asks for it (the first of --help and
// --version among the arguments) and gives the exit status; every other argument is ignored,
// as are Qt's own (-platform and the like), which Qt reads. Without such an argument, where no
// display can be reached (Linux: neither DISPLAY nor WAYLAND_DISPLAY, and no platform chosen
// through QT_QPA_PLATFORM or -platform), prints one line saying that a graphical desktop is
// needed and gives 1. Otherwise nothing: the program starts.
std::optional<int> answerBeforeStart(int argc, char* argv[]);

// While on, a failure of Qt's windowing platform to start (an X display that cannot be
// reached, a Wayland socket that is gone) ends the program with that same line and status 1,
// instead of Qt's abort with its advice to reinstall. Qt's messages from that time are held
// back and passed on once the platform has started. Turn it on just before constructing the
// QApplication and off after.
void explainPlatformFailure(bool on);

} // namespace shell::startup
