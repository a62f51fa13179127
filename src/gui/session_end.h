#pragma once

namespace shell {

// When the desktop session ends the main window is not closed: the session manager asks for
// the data to be saved, or the program is told to quit, or, at logout, sent SIGTERM. Each of
// these keeps a copy of the panes as closing the window does (keep_panes.h); SIGTERM
// then ends the program the ordinary way. Needs the application object; installed once.
void keepPanesWhenTheSessionEnds();

} // namespace shell
