#pragma once

#include "core/failure.h"

#include <QString>

// Where a run puts the program for the IDE: "defu.pas", overwritten at every run.
// A fixed name in a shared folder would let another user plant a link or a file there, so the
// file lives in a folder of this user's own: "korvane" under $XDG_RUNTIME_DIR, else under the
// user's cache folder; on Windows "%LOCALAPPDATA%\korvane\defu.pas", with backslashes.
namespace ide {

struct TempSourceResult {
    QString path;              // the file to write
    document::Failure failure; // why the folder cannot be used, naming it
    bool ok() const { return !failure.failed(); }
};

// Creates the folder (mode 0700) when it is missing; refuses one that is a symbolic link,
// belongs to another user or is open to the group or others.
TempSourceResult tempSourceFile();

// The folder tempSourceFile() uses, whether or not it exists yet.
QString tempSourceFolder();

} // namespace ide
