#pragma once

#include <QByteArray>

// The system's 8-bit code page, in which sectioned source files are written and first tried
// when read: on Windows the ANSI code page, elsewhere the character set of the locale. The C
// and POSIX locales, which name plain ASCII, count as UTF-8.
namespace document::codepage {

// An encoding name QStringEncoder and QStringDecoder accept, e.g. "UTF-8", "GBK".
QByteArray systemCodePage();

// True for the names of UTF-8 and of GB18030 (the encoding tried when the system's fails).
bool isUtf8(const QByteArray& name);
bool isGb18030(const QByteArray& name);

// Seams for tests.
namespace testing {
// Act as if the system's code page were this one; an empty name restores the real one.
void setSystemCodePageOverride(const QByteArray& name);
} // namespace testing

} // namespace document::codepage
