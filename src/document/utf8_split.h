#pragma once

#include <QByteArray>

// The split of an opened file made in its UTF-8 bytes, which the panes take as they are: a
// large file then never exists as UTF-16 text at all. The rules are those of the split in the
// buffer (splitSectionedText), character for character.
namespace document {

struct SplitBytes {
    QByteArray declaration; // UTF-8
    QByteArray mainText;    // UTF-8
    bool hadMainMarker = false;
};

// Splits the text of a file, given as valid UTF-8 with any line ends, into the two pane texts.
// The bytes are taken: the longer part keeps their memory and only the shorter is copied.
SplitBytes splitSectionedUtf8(QByteArray&& fileText);

// True when the decoder would read these bytes as UTF-8 without a loss, so that they are the
// text: no byte order mark (whose text the decoder makes itself) and valid UTF-8, which the
// decoder tries before any code page.
bool readsAsPlainUtf8(QByteArrayView bytes);

} // namespace document
