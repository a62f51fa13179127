#pragma once

#include "core/failure.h"

#include <QString>

namespace document {

// Makes sure `folder` is a folder of this user's only: creates it (mode 0700, the folders
// above it as usual) when it is missing, and refuses one that is a symbolic link, no folder,
// belongs to another user or is open to the group or others. Files put in a shared place
// under a fixed name could otherwise be planted or read by someone else. Kind None when the
// folder can be used. On Windows the folder is only created.
Failure ensurePrivateFolder(const QString& folder);

} // namespace document
