#pragma once

class QFileDialog;

namespace shell {

// Qt's own (widget) file dialog as this program shows it: sizes and dates in Chinese whatever
// the system's locale, wide enough that the detail columns are never cut, and no settings
// file of its own. Call on a dialog that is set up and not yet shown; where the desktop shows
// a dialog of its own instead, that one is left as it is.
void prepareFileDialog(QFileDialog& dialog);

} // namespace shell
