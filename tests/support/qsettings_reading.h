#pragma once

#include <QAtomicInteger>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

namespace testing {

// Every key that QSettings (IniFormat) reads in the bytes and a program can ask it for, with its
// value: what any program of Qt sees in the settings file. (QSettings also lists keys under
// names such as "/a" or "g//k", from a group "[]" or a key "k%2F", which each of its calls
// takes as another key: "a", "g/k"; and an empty name, which no call takes.) Each call reads a file
// under a name never used before in the process, as QSettings keeps what it read of a file by name
// and takes it again for a file of the same size changed within the same millisecond.
inline QMap<QString, QVariant> qsettingsReading(const QByteArray& bytes)
{
    static QTemporaryDir folder;
    static QAtomicInteger<qint64> reads;
    const QString path = folder.filePath(QStringLiteral("read-%1.ini").arg(++reads));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
    }
    QMap<QString, QVariant> read;
    {
        const QSettings settings(path, QSettings::IniFormat);
        for (const QString& listed : settings.allKeys()) {
            const QString key = listed.split(u'/', Qt::SkipEmptyParts).join(u'/');
            if (!key.isEmpty() && settings.contains(key))
                read.insert(key, settings.value(key));
        }
    }
    QFile::remove(path);
    return read;
}

} // namespace testing
