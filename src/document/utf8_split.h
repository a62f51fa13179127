#pragma once

#include <QByteArray>

#include <optional>

// The split of an opened file made in its UTF-8 bytes, which the panes take as they are: a
// large file then never exists as UTF-16 text at all. The rules are those of the split in the
// buffer (splitSectionedText), character for character.
namespace document {

struct SplitBytes {
    QByteArray declaration; // UTF-8
    QByteArray mainText;    // UTF-8
    bool hadMainMarker = false;
};

// Splits the bytes of a file into the two pane texts when the decoder would read them as UTF-8
// without a loss, so that they are the text: no byte order mark (whose text the decoder makes
// itself) and valid UTF-8, which the decoder tries before any code page. The bytes are then
// taken (the longer part keeps their memory and only the shorter is copied); otherwise they
// are left as they are and there is no result.
std::optional<SplitBytes> splitPlainUtf8(QByteArray& fileBytes);

namespace testing {
// The same, the bytes looked at in pieces of the given length (at least 4), so that short
// inputs cross the pieces' ends too.
std::optional<SplitBytes> splitPlainUtf8(QByteArray& fileBytes, qsizetype pieceLength);
} // namespace testing

} // namespace document
