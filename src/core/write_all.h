#pragma once

#include <QtGlobal>

namespace document {

// Writes all the bytes at the offset. The errno of the call that stopped, or 0: a write that
// takes fewer bytes than asked is tried again, so that a disk with some room but not enough
// reports the system's reason for the rest.
int writeAllAt(int fd, const char* data, qint64 size, qint64 at);

} // namespace document
