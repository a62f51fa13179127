#pragma once

#include <QByteArrayView>

// GB18030 is a mapping of one character at a time, without state: the bytes of a text are
// those of its characters one after the other. So a table of the bytes of every character of
// the Basic Multilingual Plane, filled once by the system's own converter, converts UTF-8 to
// GB18030 with the converter's own answers, at several times its speed.
namespace document::encoding {

// Writes the GB18030 bytes of `utf8` at out, at most twice as many, and points past them.
// nullptr at the first thing the table does not cover (bytes that are not UTF-8, a character
// the converter refused, no converter at all, or one that counts the characters beyond the
// plane otherwise than GB18030 does): the converter itself then takes the text.
char* appendGb18030(char* out, QByteArrayView utf8);

} // namespace document::encoding
