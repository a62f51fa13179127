#pragma once

#include "core/failure.h"

#include <QFile>
#include <QString>

namespace document {

// Opens a file for reading that a check has found to be a regular file, without ever waiting
// on it: should a pipe or a device have taken its place since, the open does not block (a pipe
// with no writer would hold the caller for good) and the descriptor itself is refused. On
// success `file` is open and owns the descriptor. Kind None when it is open; IsFolder or
// NotRegularFile for what is no regular file; System with the errno of a failing open.
Failure openRegularFileForReading(const QString& path, QFile& file);

} // namespace document
