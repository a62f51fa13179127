#pragma once

#include <memory>

class QFileDialog;
class QWidget;

namespace shell {

// Destroys a file dialog without letting it write Qt's shared QtProject.conf.
struct FileDialogDeleter {
    void operator()(QFileDialog* dialog) const;
};
using FileDialogPtr = std::unique_ptr<QFileDialog, FileDialogDeleter>;

// A file dialog over the owner that keeps no settings: Qt's dialog reads its history, side
// bar and view in QtProject.conf, a file every Qt program of the user shares, when it is
// made, and writes them there when it is destroyed. Neither happens to this one; any other
// settings of the program, made before, during or after it, are not affected.
FileDialogPtr makeFileDialog(QWidget* owner);

// Qt's own (widget) file dialog as this program shows it: sizes and dates in Chinese whatever
// the system's locale and wide enough that the detail columns are never cut. Call on a dialog
// that is set up and not yet shown; a dialog of the platform's own is left as it is.
void prepareFileDialog(QFileDialog& dialog);

} // namespace shell
