#pragma once

#include "core/failure.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The bytes of an INI file as Qt's QSettings (IniFormat) reads and writes them, done by
// QSettings itself on a private copy of the bytes, never on the settings file: so the file
// reads here as it reads in any program of Qt, and QSettings never waits on it, caches it,
// locks it or writes it. POSIX only; Windows keeps its settings in the registry.
namespace settings {

// The value of key ("group/key") as QSettings reads it as a string; nullopt where absent.
// A value that is no single string (a list, a rectangle) reads as QVariant::toString() has it.
std::optional<QString> iniString(const QByteArray& file, const QString& key);

struct IniEdit {
    QByteArray bytes; // the file as QSettings writes it with the new value
    // Where the copy in memory could not be made, the failure names no path.
    document::Failure failure;
};

// A new file, written by QSettings, with every key that QSettings reads in the old one, as it
// reads it, and key set to value. QSettings lays it out its own way: comments, a byte order
// mark, blank lines and lines that are no setting are gone, a key that appeared twice is there
// once, and a key no call of QSettings can ask for (in a group "[]", say) is dropped. Checked
// to read the value back before it is returned.
IniEdit withIniString(const QByteArray& file, const QString& key, const QString& value);

} // namespace settings
