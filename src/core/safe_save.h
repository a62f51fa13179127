#pragma once

#include "core/failure.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <span>

namespace document {

// Puts the bytes in the file at the path, so that a failure at any point leaves an existing
// file as it was. The new bytes go to a file of their own that replaces the old one once
// complete, so a crash also leaves the old file or the new one; with durable, they reach the
// disk first, and so does the new name once it replaced the old one. A symbolic link is written
// through, as the kernel's rule for links in shared folders allows (core/link_rule.h). The file
// keeps its owner, group, mode, access control list, user attributes and hard links: where a new
// file could not keep them (another user's file, a group the saver is not in, more than one name,
// attributes the system will not give) or the folder takes no new files, the old file is written
// in place, after the room for the new bytes has been reserved. Kind None when the file was
// written. With InPlace::Never the old file is only ever replaced whole, by a file of the saver's
// own that keeps its permissions: where the folder takes no new file the save is refused, with the
// reason of the call that failed. That suits a file the saver keeps for itself, such as its
// settings, which must never be left half written.
enum class InPlace { WhereNeeded, Never };
Failure saveBytes(const QString& path, const QByteArray& bytes, bool durable,
                  InPlace inPlace = InPlace::WhereNeeded);
// The same for bytes in pieces, written one after the other as if they were one array: a file
// put together from parts held elsewhere (the panes' own text) needs no copy of them joined.
// `ready`, where given, is asked once before the new bytes take the old ones' place: after
// they are written to a new file (so that a check of them may run meanwhile), before anything
// is written where the file is written in place. When it answers false nothing is changed and
// the result is ECANCELED.
Failure saveBytes(const QString& path, std::span<const QByteArrayView> pieces, bool durable,
                  InPlace inPlace = InPlace::WhereNeeded, const std::function<bool()>& ready = {});
// The same for bytes made while they are written, such as text converted to a code page on its
// way to the disk, so that they are never held whole: `next` puts the next piece in its
// argument, valid until it is called again, and an empty one after the last. When it answers
// false the bytes cannot be made: nothing is changed and the result is ECANCELED. Where the old
// file is written in place, every piece is made before a byte of it changes.
using NextPiece = std::function<bool(QByteArrayView& piece)>;
Failure saveBytes(const QString& path, const NextPiece& next, bool durable,
                  InPlace inPlace = InPlace::WhereNeeded);

} // namespace document
