#include "core/private_folder.h"

#include "core/make_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace document {

#ifdef Q_OS_WIN

// The folders it is used for lie in the user's own profile, which only the user may open.
Failure ensurePrivateFolder(const QString& folder)
{
    if (const int error = makeFolders(folder))
        return error == ENOTDIR ? failure(FailureKind::NotAFolder, folder)
                                : systemFailure(folder, error);
    return {};
}

#else

Failure ensurePrivateFolder(const QString& folder)
{
    const QByteArray native = QFile::encodeName(folder);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0) {
        if (errno != ENOENT)
            return systemFailure(folder, errno);
        // Only the last folder needs to be private; the ones above are the user's own.
        if (const int error = makeFolders(QFileInfo(folder).absolutePath()))
            return systemFailure(folder, error);
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            return systemFailure(folder, errno);
        if (::lstat(native.constData(), &st) != 0)
            return systemFailure(folder, errno);
    }
    if (S_ISLNK(st.st_mode))
        return failure(FailureKind::FolderIsLink, folder);
    if (!S_ISDIR(st.st_mode))
        return failure(FailureKind::NotAFolder, folder);
    if (st.st_uid != ::geteuid())
        return failure(FailureKind::FolderOfOtherUser, folder);
    if (st.st_mode & (S_IRWXG | S_IRWXO))
        return failure(FailureKind::FolderOpenToOthers, folder);
    return {};
}

#endif

} // namespace document
