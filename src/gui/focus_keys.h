#pragma once

class QWidget;

namespace shell {

// Ctrl+Tab and Ctrl+Shift+Tab anywhere in the window move the focus along its tab order, also
// out of a widget that keeps Tab for itself (a pane indents with Tab and Shift+Tab), as in
// Qt's own text editors. Without them the keyboard could not leave a pane.
void moveFocusOnCtrlTab(QWidget* window);

} // namespace shell
