#include "ide/ide_setting.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace ide {
namespace {
constexpr char group[] = "pascal";
constexpr char key[] = "by";

QSettings::Format format() {
#ifdef Q_OS_WIN
    return QSettings::NativeFormat;
#else
    return QSettings::IniFormat;
#endif
}

QString settingKey() {
    return QStringLiteral("%1/%2").arg(QLatin1String(group), QLatin1String(key));
}

// QSettings reports only that storing failed; the file system says why.
QString whyNotWritable(const QString& path) {
    QFile file(path);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadWrite))
            return file.errorString();
        return QStringLiteral("设置文件格式错误");
    }
    const QString dir = QFileInfo(path).absolutePath();
    QFile probe(dir + QStringLiteral("/.qmr-write-test"));
    if (!probe.open(QIODevice::WriteOnly))
        return probe.errorString();
    probe.remove();
    return QStringLiteral("未知错误");
}
} // namespace

QString readIdePath() {
    // An empty application name makes the organization name the file's (or key's) own name.
    QSettings settings(format(), QSettings::UserScope, QStringLiteral("qmr"));
    if (settings.status() != QSettings::NoError)
        return {};
    return settings.value(settingKey()).toString();
}

StoreResult storeIdePath(const QString& idePath) {
    QSettings settings(format(), QSettings::UserScope, QStringLiteral("qmr"));
    StoreResult result;
    result.path = settings.fileName();
    settings.setValue(settingKey(), idePath);
    settings.sync();
    if (settings.status() == QSettings::NoError) {
        result.ok = true;
        return result;
    }
    result.reason = whyNotWritable(result.path);
    return result;
}

} // namespace ide
