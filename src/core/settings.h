#pragma once

#include "core/failure.h"

#include <QString>

// The user's own settings of this program, a value by group and key (ASCII names), all kept
// under the application name "qmr". On Linux one INI file in the user's config folder
// ($XDG_CONFIG_HOME/qmr.ini, else ~/.config/qmr.ini) in the format of Qt's QSettings, read at
// each call by QSettings itself from a private copy of its bytes (ini_text.h), so that it reads
// as in any program of Qt and no cache keeps a value that was refused, and replaced whole by
// the file QSettings writes; on Windows the user's registry under HKEY_CURRENT_USER\Software\qmr.
namespace settings {

// The stored value; absent, unreadable or no regular file (a pipe, say) reads as the empty
// string, and without waiting.
QString value(const char* group, const char* key);

// Kind None when stored. Else the failure names the settings file (or the temporary folder
// that took no work folder) and the reason of the call that failed, and the file keeps its old
// bytes. Every other key that QSettings reads in the file keeps its value, in QSettings' own
// layout: comments, a byte order mark, blank lines and lines that are no setting are gone (see
// ini_text.h). The file keeps its permissions, and a link to it is written through.
document::Failure setValue(const char* group, const char* key, const QString& value);

} // namespace settings
