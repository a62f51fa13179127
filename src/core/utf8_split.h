#pragma once

#include <QByteArray>
#include <QIODevice>

#include <limits>
#include <optional>

// The split of an opened file made in its UTF-8 bytes, which the panes take as they are: a
// large file then never exists as UTF-16 text at all. The rules are those of the split in the
// buffer (sectioned_source.cpp), character for character.
namespace document {

struct SplitBytes {
    QByteArray declaration; // UTF-8
    QByteArray mainText;    // UTF-8
    bool hadMainMarker = false;
};

// Reads an open file to its end, as QIODevice::readAll does, and when the decoder would read
// its bytes as UTF-8 without a loss, so that they are the text (no byte order mark, whose text
// the decoder makes itself, and valid UTF-8, which the decoder tries before any code page),
// splits them into the two pane texts in their own bytes; otherwise gives the bytes whole.
// No more than `limit` bytes are read, whatever size the file reports (a file may have grown
// since, or report 0 and never end, as /proc/self/pagemap does): a file with more is given up.
struct ReadSplit {
    bool readFailed = false;         // the device's error says why
    bool tooBig = false;             // more than the limit: nothing is given
    std::optional<SplitBytes> split; // when the bytes are the text
    QByteArray bytes;                // the file's bytes otherwise, for the decoder
};
ReadSplit readSplitPlainUtf8(QIODevice& file, qint64 limit = std::numeric_limits<qint64>::max());

// Where the first "{main}" that splits a file stands, found as the split above finds it, the file
// read a piece at a time and only a piece of it held: Open's first look at a file, which tells a
// file that goes whole into one pane from one that splits. The bytes are not checked to be
// UTF-8 here; where they are not, the answer is of no use (the split above decides).
struct MarkerScan {
    bool readFailed = false;    // the device's error says why
    bool tooBig = false;        // more than the limit
    bool byteOrderMark = false; // a UTF-8 byte order mark first: the decoder reads the file
    qint64 at = -1;             // where the marker's brace stands, or -1
};
MarkerScan scanForMainMarker(QIODevice& file, qint64 limit = std::numeric_limits<qint64>::max());

// A piece of a file as the panes hold it: every CR LF, lone CR and lone LF becomes CR LF. The
// piece itself where it has CR LF breaks only, else the bytes made in `room`. A piece must not
// end between the CR and the LF of a pair, nor start with an LF that follows a CR.
QByteArrayView crLfText(QByteArrayView piece, QByteArray& room);

namespace testing {
MarkerScan scanForMainMarker(QIODevice& file, qsizetype pieceLength,
                             qint64 limit = std::numeric_limits<qint64>::max());
// The same, the file read and looked at in pieces of the given length (at least 4), so that
// short inputs cross the pieces' ends too.
ReadSplit readSplitPlainUtf8(QIODevice& file, qsizetype pieceLength,
                             qint64 limit = std::numeric_limits<qint64>::max());
} // namespace testing

} // namespace document
