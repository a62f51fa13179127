#pragma once

namespace shell {

// When the desktop session ends the main window is not closed: the session manager asks for
// the data to be saved, or the program is told to quit, or, at logout, sent SIGTERM; closing
// the terminal it was started from sends SIGHUP, Ctrl+C and Ctrl+\ there SIGINT and SIGQUIT;
// the X server may go away. Each of these keeps one copy of the panes as closing the window
// does (keep_panes.h); a signal then ends the program the ordinary way. Needs the application
// object; installed once.
void keepPanesWhenTheSessionEnds();

} // namespace shell
