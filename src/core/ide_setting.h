#pragma once

#include "core/failure.h"

#include <QString>

// The one per-user setting: the IDE path, application "qmr", section "pascal", key "by".
// On Linux an INI file in the user's config folder ($XDG_CONFIG_HOME/qmr.ini, group [pascal])
// in the format of Qt's QSettings, read and replaced whole by this program's own code, so no
// cache keeps a value that was refused; on Windows the user's registry hive under the same
// names.
namespace ide {

// The stored path; absent, unreadable or no regular file (a pipe, say) reads as the empty
// string, and without waiting.
QString readIdePath();
// Kind None when stored; else the failure names the settings file, and the file keeps its
// old bytes.
document::Failure storeIdePath(const QString& idePath);

} // namespace ide
