#include "core/make_folders.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <sys/stat.h>

namespace document {

int makeFolders(const QString& folder)
{
    const QByteArray native = QFile::encodeName(QDir::cleanPath(folder));
    struct stat st {};
    if (::stat(native.constData(), &st) == 0)
        return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    // Each prefix ending before a '/' is a folder above; the last one is the folder itself.
    for (qsizetype end = native.indexOf('/', 1);; end = native.indexOf('/', end + 1)) {
        const QByteArray prefix = end < 0 ? native : native.left(end);
        if (::mkdir(prefix.constData(), 0777) != 0 && errno != EEXIST)
            return errno;
        if (end < 0)
            return 0;
    }
}

} // namespace document
