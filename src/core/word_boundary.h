#pragma once

#include <QByteArrayView>
#include <QStringView>

// Whether a match stands as a word of its own: the rule by which "{main}" splits a file, in the
// UTF-16 text of a decoded file and in the UTF-8 bytes of one read as it is. Both ask the one
// rule of what a word character is (a letter, a digit of any script or the underscore), each
// through its own decoder.
namespace document {

// True when the characters just before and after [pos, pos + length) are not word characters;
// the ends of the text count as boundaries. The characters of the match itself do not matter,
// so "{main}" qualifies after a space, a line break or another brace as well as on a line of
// its own. A lone surrogate counts as the code unit it is; UTF-8 must be valid.
bool standsAsWord(QStringView text, qsizetype pos, qsizetype length);
bool standsAsWord(QByteArrayView utf8, qsizetype pos, qsizetype length);

} // namespace document
