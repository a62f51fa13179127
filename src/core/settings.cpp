#include "core/settings.h"

#include "core/ini_text.h"
#include "core/make_folders.h"
#include "core/regular_file.h"
#include "core/safe_save.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>

namespace settings {
namespace {
struct OldFile {
    QByteArray bytes; // empty where there is no file yet
    document::Failure failure;
};

// Opened without waiting, then checked on the descriptor: a pipe or a device put in the
// file's place would otherwise block the window in open() or read() for good.
OldFile readOldFile(const QString& path)
{
    OldFile old;
    QFile file;
    if (document::Failure f = document::openRegularFileForReading(path, file); f.failed()) {
        // No file yet is no failure: the first value stored makes it.
        if (f.kind != document::FailureKind::System || f.error != ENOENT) {
            f.path = path;
            old.failure = f;
        }
        return old;
    }
    errno = 0;
    old.bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        old.failure = document::systemFailure(path, errno ? errno : EIO);
    return old;
}

// Where QSettings keeps the file of organization "qmr" for the user: $XDG_CONFIG_HOME, else
// ~/.config. A relative $XDG_CONFIG_HOME is invalid and ignored, as the base-directory rules
// say (Qt would take it, and the file would land under whatever folder the editor started in).
QString location()
{
    const QString configured = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!configured.isEmpty() && !QDir::isAbsolutePath(configured))
        return QDir::homePath() + QStringLiteral("/.config/qmr.ini");
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/qmr.ini");
}

QString name(const char* group, const char* key)
{
    return QLatin1String(group) + QLatin1Char('/') + QLatin1String(key);
}
} // namespace

QString value(const char* group, const char* key)
{
    const OldFile file = readOldFile(location());
    if (file.failure.failed())
        return {};
    return iniString(file.bytes, name(group, key)).value_or(QString());
}

document::Failure setValue(const char* group, const char* key, const QString& value)
{
    const QString path = location();
    const OldFile old = readOldFile(path);
    if (old.failure.failed())
        return old.failure;
    if (const int error = document::makeFolders(QFileInfo(path).absolutePath()))
        return document::systemFailure(path, error);
    IniEdit edit = withIniString(old.bytes, name(group, key), value);
    if (edit.failure.failed()) {
        if (edit.failure.path.isEmpty())
            edit.failure.path = path;
        return edit.failure;
    }
    // Never written in place: a folder that takes no new file refuses the value, which a
    // write in place would store after all, half written should the program stop.
    return document::saveBytes(path, edit.bytes, /*durable*/ true, document::InPlace::Never);
}

} // namespace settings
