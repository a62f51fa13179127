#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>

namespace testing {

// What the file dialog tests look at: a settings folder of their own, where every settings
// file of the process goes, and a program folder with a sub-folder, a 126-byte Pascal file and
// a 3000-byte text file, all with Chinese names. False when a folder or file cannot be made.
inline bool makeDialogFolders(const QTemporaryDir& tmp, QString* config, QString* folder)
{
    *config = tmp.filePath(QStringLiteral("config"));
    *folder = tmp.filePath(QStringLiteral("程序"));
    if (!QDir().mkpath(*config) || !QDir().mkpath(*folder + QStringLiteral("/子目录")))
        return false;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(*config));
    for (QSettings::Format f : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(f, QSettings::UserScope, *config);
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    return write(*folder + QStringLiteral("/你好.pas"), QByteArray(126, 'x')) &&
           write(*folder + QStringLiteral("/说明.txt"), QByteArray(3000, 'y'));
}

} // namespace testing
