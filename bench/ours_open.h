#pragma once

#include <QString>

namespace bench {

// Opens the sectioned file at `path` into Form1's panes the way the user's Open does, with the
// open dialog answered by `path`. Form1 must exist.
void openInForm1(const QString& path);

// Seconds from the Open command to both panes filled and the window painted, starting from
// empty panes (emptied and painted beforehand, untimed).
double timeOpenInForm1(const QString& path);

// Reads and decodes a file the plain way: the floor's idea of getting a file's text.
QString readText(const QString& path, const char* encoding);
// The same text in UTF-8; a UTF-8 file's bytes as they are.
QByteArray readUtf8(const QString& path, const char* encoding);

} // namespace bench
