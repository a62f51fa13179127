#include "core/settings.h"

#include <QSettings>

#include <cerrno>

namespace settings {
namespace {
// The key is named whole, HKCU\Software\qmr\<group>\<key>, where an empty application name
// would add a level of Qt's own. KORVANE_SETTINGS_KEY names another key in its place: each
// test gets one of its own, so that no test reads or writes the user's settings.
QString rootKey()
{
    const QString named = qEnvironmentVariable("KORVANE_SETTINGS_KEY");
    return named.isEmpty() ? QStringLiteral("HKEY_CURRENT_USER\\Software\\qmr") : named;
}
QSettings registry()
{
    return QSettings(rootKey(), QSettings::NativeFormat);
}
QString name(const char* group, const char* key)
{
    return QLatin1String(group) + QLatin1Char('/') + QLatin1String(key);
}
} // namespace

QString value(const char* group, const char* key)
{
    return registry().value(name(group, key)).toString();
}

document::Failure setValue(const char* group, const char* key, const QString& value)
{
    QSettings settings = registry();
    settings.setValue(name(group, key), value);
    settings.sync();
    if (settings.status() == QSettings::NoError)
        return {};
    // The registry gives no reason of its own through QSettings; refusal is the one it has.
    return document::systemFailure(rootKey() + QLatin1Char('\\') + QLatin1String(group) +
                                       QLatin1Char('\\') + QLatin1String(key),
                                   EACCES);
}

} // namespace settings
