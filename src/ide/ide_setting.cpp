#include "ide/ide_setting.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <cerrno>
#include <memory>

namespace ide {
namespace {
constexpr char group[] = "pascal";
constexpr char key[] = "by";

// On Linux an empty application name makes the organization name the file's own: qmr.ini.
// On Windows the key is named whole, HKCU\Software\qmr\pascal\by, where an empty
// application name would add a level of Qt's own.
std::unique_ptr<QSettings> openSettings()
{
#ifdef Q_OS_WIN
    return std::make_unique<QSettings>(QStringLiteral("HKEY_CURRENT_USER\\Software\\qmr"),
                                       QSettings::NativeFormat);
#else
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                       QStringLiteral("qmr"));
#endif
}

QString settingKey()
{
    return QStringLiteral("%1/%2").arg(QLatin1String(group), QLatin1String(key));
}

// QSettings reports only that storing failed; the file system says why.
document::Failure whyNotWritable(const QString& path)
{
    QFile file(path);
    errno = 0;
    if (file.exists() && !file.open(QIODevice::ReadWrite))
        return document::systemFailure(path, errno ? errno : EACCES);
    const QString dir = QFileInfo(path).absolutePath();
    QFile probe(dir + QStringLiteral("/.qmr-write-test"));
    errno = 0;
    if (!probe.open(QIODevice::WriteOnly))
        return document::systemFailure(path, errno ? errno : EACCES);
    probe.remove();
    return document::systemFailure(path, EIO);
}
} // namespace

QString readIdePath()
{
    const auto settings = openSettings();
    if (settings->status() != QSettings::NoError)
        return {};
    return settings->value(settingKey()).toString();
}

document::Failure storeIdePath(const QString& idePath)
{
    const auto settings = openSettings();
    settings->setValue(settingKey(), idePath);
    settings->sync();
    if (settings->status() == QSettings::NoError)
        return {};
    return whyNotWritable(settings->fileName());
}

} // namespace ide
