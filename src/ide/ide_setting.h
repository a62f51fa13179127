#pragma once

#include "document/failure.h"

#include <QString>

// The one per-user setting: the IDE path, application "qmr", section "pascal", key "by".
// On Linux an INI file in the user's config folder ($XDG_CONFIG_HOME/qmr.ini, group [pascal]);
// on Windows the user's registry hive under the same names.
namespace ide {

// The stored path; absent or unreadable reads as the empty string.
QString readIdePath();
// Kind None when stored; else the failure names the settings file.
document::Failure storeIdePath(const QString& idePath);

} // namespace ide
