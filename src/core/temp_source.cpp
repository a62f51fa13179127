#include "core/temp_source.h"

#include "core/private_folder.h"
#ifdef Q_OS_WIN
#include "core/windows_system.h"
#endif

#include <QDir>
#include <QStandardPaths>

namespace ide {

#ifdef Q_OS_WIN

// c:\temp, where the file went once, is missing on a fresh system and shared by every user of
// the machine; the user's own local application data folder is neither.
QString tempSourceFolder()
{
    return QDir::toNativeSeparators(document::localAppDataFolder() + QStringLiteral("/korvane"));
}

TempSourceResult tempSourceFile()
{
    const QString folder = tempSourceFolder();
    if (document::Failure refused = document::ensurePrivateFolder(folder); refused.failed())
        return {{}, std::move(refused)};
    return {folder + QStringLiteral("\\defu.pas"), {}};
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
