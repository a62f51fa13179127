#pragma once

#include <QString>

namespace document {

// Creates the folder and any missing folders above it (mode 0777 less the umask), like
// `mkdir -p`. 0 when the folder exists afterwards; otherwise the errno of the mkdir that
// failed, so the reason names the folder that could not be made rather than a later symptom.
int makeFolders(const QString& folder);

} // namespace document
