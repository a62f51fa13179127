#pragma once

#include "document/failure.h"

#include <QByteArray>
#include <QString>

namespace document {

// Puts the bytes in the file at the path, so that a failure at any point leaves an existing
// file as it was. A symbolic link is written through; the file keeps its permissions. Kind
// None when the file was written.
Failure saveBytes(const QString& path, const QByteArray& bytes, bool durable);

} // namespace document
