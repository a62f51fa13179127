#include "core/temp_source.h"

#include "core/private_folder.h"

#include <QDir>
#include <QStandardPaths>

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
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return QDir::cleanPath(base + QStringLiteral("/korvane"));
}

TempSourceResult tempSourceFile()
{
    const QString folder = tempSourceFolder();
    if (document::Failure refused = document::ensurePrivateFolder(folder); refused.failed())
        return {{}, std::move(refused)};
    return {folder + QStringLiteral("/defu.pas"), {}};
}

#endif

} // namespace ide
