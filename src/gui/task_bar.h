#pragma once

class QWidget;

namespace shell {

// Keeps a window off the task bar and the pager. Qt offers no flag for that on X11 (a tool
// window still gets a button in most task bars), so the window's _NET_WM_STATE says it.
// Call once the window flags are final and before the window is first shown.
void keepOffTaskBar(QWidget* window);

} // namespace shell
