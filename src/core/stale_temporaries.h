#pragma once

#include <QByteArray>

// The new file a save writes beside its target has a name of its own until it replaces the
// target (where the system cannot make it unnamed first): a save killed before then leaves it
// behind. Each such file is held under a lock while its save writes it, so a later save into
// the folder can tell the files no running save holds and remove them.
namespace document::temporaries {

// The names saves give their new files: ".korvane-" and eight of [a-z0-9]. Nothing else is
// ever removed.
bool isOurs(const QByteArray& fileName);

// Marks the new file open as fd, just made under `name` (empty: it has no name yet), as being
// written, for as long as its open file lives. False when another save is removing it this
// moment (it found the file before the lock was taken), or the name no longer names it: the
// caller then closes it and makes another.
bool hold(int fd, const QByteArray& name);

// Removes from the folder the files saves left behind: ours by name, a regular file with no
// other name, and held by no running save. Best effort: whatever cannot be removed stays.
void removeStale(const QByteArray& folder);

} // namespace document::temporaries
