#pragma once

#include <QString>

namespace document {

// The file a path names once every symbolic link in it is followed, the folders' links as well
// as the file's own, or the errno that stops it: ELOOP for a loop, EACCES for a link the
// kernel's fs.protected_symlinks rule would not follow. A save follows the links itself, so the
// kernel never applies its rule to them; here it is applied to every link of the chain: in a
// sticky folder that everyone may write (such as /tmp), a link is followed only when it belongs
// to the saver or to the folder's owner, so a link another user planted there never leads a save
// onto the saver's own files. Where the last name does not exist, the path of the file to be made
// is given (a link to a file not yet made is written through), so no link of the chain is ever
// replaced by a file.
struct FollowedLinks {
    QString target;
    int error = 0;
};
FollowedLinks followLinks(const QString& path);

} // namespace document
