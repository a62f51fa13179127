/*
 * Maps Windows error codes to errno values through one switch, and takes the user's local data
 * folder from the environment or, failing that, from Qt. The two functions share no state and can
 * be called in any order.
 */
#include "core/windows_system.h"

#include <QDir>
#include <QStandardPaths>

#include <cerrno>
#include <windows.h>

namespace document {

int errnoOfWindowsError(unsigned long error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_NETWORK_ACCESS_DENIED:
        return EACCES;
    case ERROR_PRIVILEGE_NOT_HELD:
        return EPERM;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_BUSY:
        return EBUSY;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW:
        return ENAMETOOLONG;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_DIR_NOT_EMPTY:
        return ENOTEMPTY;
    case ERROR_NOT_SAME_DEVICE:
        return EXDEV;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_TOO_MANY_OPEN_FILES:
        return EMFILE;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
        return EINVAL;
    // Zero (ERROR_SUCCESS) lands here too, so pass only the code of a call that failed.
    default:
        return EIO;
    }
}

QString localAppDataFolder()
{
    const QString local = qEnvironmentVariable("LOCALAPPDATA");
    // A relative value would depend on the current directory, so it is passed over just as an
    // unset or empty one is.
    if (!local.isEmpty() && QDir::isAbsolutePath(local))
        return QDir::cleanPath(QDir::fromNativeSeparators(local));
    // The generic location carries no application name, which matches what the variable gives.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

} // namespace document
