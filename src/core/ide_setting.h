#pragma once

#include "core/failure.h"

#include <QString>

// The IDE path, the setting "pascal" / "by" of the user's settings (settings.h).
namespace ide {

// The stored path; absent, unreadable or no regular file (a pipe, say) reads as the empty
// string, and without waiting.
QString readIdePath();
// Kind None when stored; else the failure names the settings file, and the file keeps its
// old bytes.
document::Failure storeIdePath(const QString& idePath);

} // namespace ide
