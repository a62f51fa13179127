#include "core/make_folders.h"

#include "core/windows_system.h"

#include <QDir>

#include <cerrno>
#include <windows.h>

namespace document {

int makeFolders(const QString& folder)
{
    const QString native = QDir::toNativeSeparators(QDir::cleanPath(folder));
    const auto attributes = [](const QString& path) {
        return GetFileAttributesW(reinterpret_cast<const wchar_t*>(path.utf16()));
    };
    if (const DWORD a = attributes(native); a != INVALID_FILE_ATTRIBUTES)
        return (a & FILE_ATTRIBUTE_DIRECTORY) ? 0 : ENOTDIR;
    // Each prefix ending before a separator is a folder above, the last is the folder itself.
    // A prefix that cannot be made (a drive's root, a share's name) may still exist as far as
    // this user can see; only the folder's own failure is the reason.
    for (qsizetype end = native.indexOf(QLatin1Char('\\'), 1);;
         end = native.indexOf(QLatin1Char('\\'), end + 1)) {
        const QString prefix = end < 0 ? native : native.left(end);
        const bool made =
            attributes(prefix) != INVALID_FILE_ATTRIBUTES ||
            CreateDirectoryW(reinterpret_cast<const wchar_t*>(prefix.utf16()), nullptr) ||
            GetLastError() == ERROR_ALREADY_EXISTS;
        if (end < 0) {
            if (!made)
                return errnoOfWindowsError(GetLastError());
            return (attributes(native) & FILE_ATTRIBUTE_DIRECTORY) ? 0 : ENOTDIR;
        }
    }
}

} // namespace document
