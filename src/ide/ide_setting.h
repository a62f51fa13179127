#pragma once

#include <QString>

// The one per-user setting: the IDE path, application "qmr", section "pascal", key "by".
// On Linux an INI file in the user's config folder ($XDG_CONFIG_HOME/qmr.ini, group [pascal]);
// on Windows the user's registry hive under the same names.
namespace ide {

struct StoreResult {
    bool ok = false;
    QString path;   // where the setting lives
    QString reason; // the system's reason when not ok
};

// The stored path; absent or unreadable reads as the empty string.
QString readIdePath();
StoreResult storeIdePath(const QString& idePath);

} // namespace ide
