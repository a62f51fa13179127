#pragma once

#include <QByteArray>

namespace document {

// Gives the new file (open for writing as fd) what else the old one at the path carries beyond
// its owner and mode: its access control list (the system.posix_acl_access attribute, which
// also sets the new file's permission bits to the old one's) and the user's own extended
// attributes (user.*). Other namespaces stay with the system: security.* labels are the
// folder's to give and trusted.* belongs to root's tools. True when everything was given, and
// when the file system keeps no such attributes; false when one could not be read or given, so
// that the new file would have less than the old one.
bool copyExtraAttributes(const QByteArray& from, int to);

} // namespace document
