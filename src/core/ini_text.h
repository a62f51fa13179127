#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// One string value in the bytes of an INI file, read and written the way Qt's QSettings
// (IniFormat) reads and writes it, so a file either of them wrote reads the same in both.
// Only that value's text changes when it is stored: comments, a byte order mark, lines that
// are no setting and every other group and key keep their bytes.
namespace ide {

// The value of key in group, as QSettings would read it as a string; nullopt when absent.
// A value that is no single string (a list, a rectangle) reads as the empty string.
std::optional<QString> iniString(const QByteArray& file, const QByteArray& group,
                                 const QByteArray& key);

// The file with key in group set to value.
QByteArray withIniString(const QByteArray& file, const QByteArray& group, const QByteArray& key,
                         const QString& value);

} // namespace ide
