#include "core/ide_setting.h"

#include <QDir>
#include <QSettings>

#include <cerrno>

namespace ide {
namespace {
// The key is named whole, HKCU\Software\qmr, where an empty application name would add a
// level of Qt's own. KORVANE_SETTINGS_KEY names another key in its place: each test gets one
// of its own, so that no test reads or writes the user's setting.
QString settingsKey()
{
    const QString key = qEnvironmentVariable("KORVANE_SETTINGS_KEY");
    return key.isEmpty() ? QStringLiteral("HKEY_CURRENT_USER\\Software\\qmr") : key;
}

const QString kValue = QStringLiteral("pascal/by");
} // namespace

QString readIdePath()
{
    return QSettings(settingsKey(), QSettings::NativeFormat).value(kValue).toString();
}

// Stored with backslashes, as Windows programs write paths.
document::Failure storeIdePath(const QString& idePath)
{
    QSettings settings(settingsKey(), QSettings::NativeFormat);
    settings.setValue(kValue, QDir::toNativeSeparators(idePath));
    settings.sync();
    if (settings.status() == QSettings::NoError)
        return {};
    // The registry gives no reason of its own through QSettings; refusal is the one it has.
    return document::systemFailure(settingsKey() + QStringLiteral("\\pascal\\by"), EACCES);
}

} // namespace ide
