#include "ide/temp_source.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#ifndef Q_OS_WIN
#include <cerrno>
#include <cstring>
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
    return {true, QStringLiteral("c:\\temp\\defu.pas"), {}};
}

#else

namespace {
QString systemReason(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}
} // namespace

QString tempSourceFolder()
{
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return QDir::cleanPath(base + QStringLiteral("/korvane"));
}

TempSourceResult tempSourceFile()
{
    const QString folder = tempSourceFolder();
    const QByteArray native = QFile::encodeName(folder);
    TempSourceResult result{false, folder, {}};

    struct stat st {};
    if (::lstat(native.constData(), &st) != 0) {
        if (errno != ENOENT) {
            result.reason = systemReason(errno);
            return result;
        }
        // Only the last folder needs to be private; the ones above are the user's own.
        QDir().mkpath(QFileInfo(folder).absolutePath());
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
            result.reason = systemReason(errno);
            return result;
        }
        if (::lstat(native.constData(), &st) != 0) {
            result.reason = systemReason(errno);
            return result;
        }
    }
    if (S_ISLNK(st.st_mode)) {
        result.reason = QStringLiteral("该文件夹是一个符号链接");
        return result;
    }
    if (!S_ISDIR(st.st_mode)) {
        result.reason = QStringLiteral("它不是文件夹");
        return result;
    }
    if (st.st_uid != ::geteuid()) {
        result.reason = QStringLiteral("该文件夹属于其他用户");
        return result;
    }
    if (st.st_mode & (S_IRWXG | S_IRWXO)) {
        result.reason = QStringLiteral("其他用户可以访问该文件夹");
        return result;
    }
    return {true, folder + QStringLiteral("/defu.pas"), {}};
}

#endif

} // namespace ide
