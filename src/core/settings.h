#pragma once

#include "core/failure.h"

#include <QString>

// The user's own settings of this program, a value by group and key (ASCII names), all kept
// under the application name "qmr". On Linux one INI file in the user's config folder
// ($XDG_CONFIG_HOME/qmr.ini, else ~/.config/qmr.ini) in the format of Qt's QSettings, read
// and replaced whole at each call by this program's own code, so that no cache keeps a value
// that was refused; on Windows the user's registry under HKEY_CURRENT_USER\Software\qmr.
namespace settings {

// The stored value; absent, unreadable or no regular file (a pipe, say) reads as the empty
// string, and without waiting.
QString value(const char* group, const char* key);

// Kind None when stored. Else the failure names the settings file and the reason of the call
// that failed, and the file keeps its old bytes. Storing changes only the value's own line:
// comments, a byte order mark and the other lines are kept; the file keeps its permissions,
// and a link to it is written through.
document::Failure setValue(const char* group, const char* key, const QString& value);

} // namespace settings
