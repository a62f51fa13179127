/*
 * Gives the path at which the temporary Pascal source is to be written. On Windows it is fixed;
 * elsewhere the file sits in a folder private to the current user, which tempSourceFile creates
 * when it is absent and checks before handing out a path. The result holds either the path or a
 * failure naming the folder, and the source file itself is not created here.
 */
#include "ide/temp_source.h"

#include "ide/make_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#ifndef Q_OS_WIN
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace ide {

#ifdef Q_OS_WIN

QString tempSourceFolder()
{
    return QStringLiteral("c:\\temp");
}

TempSourceResult tempSourceFile()
{
    return {QStringLiteral("c:\\temp\\defu.pas"), {}};
}

#else

QString tempSourceFolder()
{
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // A relative value counts as unset, since the folder would otherwise move with the working
    // directory.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return QDir::cleanPath(base + QStringLiteral("/korvane"));
}

TempSourceResult tempSourceFile()
{
    const QString folder = tempSourceFolder();
    const QByteArray native = QFile::encodeName(folder);
    const auto refused = [&](document::Failure failure) {
        return TempSourceResult{{}, std::move(failure)};
    };
    const auto refusedAs = [&](document::FailureKind kind) {
        return refused(document::failure(kind, folder));
    };

    struct stat st {};
    // lstat looks at the entry itself; stat would follow a link and the link check below could not
    // see it.
    if (::lstat(native.constData(), &st) != 0) {
        if (errno != ENOENT)
            return refused(document::systemFailure(folder, errno));
        // Only the last folder needs to be private; the ones above are the user's own.
        if (const int error = makeFolders(QFileInfo(folder).absolutePath()))
            return refused(document::systemFailure(folder, error));
        // EEXIST means that something took the name after the first look, so the second lstat
        // fetches what now stands there and the checks below judge it like a folder found at the
        // start.
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            return refused(document::systemFailure(folder, errno));
        if (::lstat(native.constData(), &st) != 0)
            return refused(document::systemFailure(folder, errno));
    }
    if (S_ISLNK(st.st_mode))
        return refusedAs(document::FailureKind::FolderIsLink);
    if (!S_ISDIR(st.st_mode))
        return refusedAs(document::FailureKind::NotAFolder);
    if (st.st_uid != ::geteuid())
        return refusedAs(document::FailureKind::FolderOfOtherUser);
    // A folder that was already there is refused, not changed: mode 0755 fails on its 055 bits,
    // 0700 passes.
    if (st.st_mode & (S_IRWXG | S_IRWXO))
        return refusedAs(document::FailureKind::FolderOpenToOthers);
    return {folder + QStringLiteral("/defu.pas"), {}};
}

#endif

} // namespace ide
