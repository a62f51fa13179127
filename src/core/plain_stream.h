#pragma once

#include <QByteArrayView>
#include <QIODevice>

#include <limits>

// Open's way with a file that goes whole into one pane as it stands (UTF-8 without a byte order
// mark, and no "{main}" that splits it): the file read a piece at a time straight into the
// pane, so that its bytes are never held a second time beside the pane's own.
namespace document {

// Where the text goes: a pane, filled at its end.
class TextSink {
public:
    virtual ~TextSink() = default;
    // Called once, just before the sink is first given anything, once the first piece of the
    // file is known to be the text (or at the end of a text that is empty). False ends the
    // stream as out of memory.
    virtual bool begin() { return true; }
    // Room for a text of `bytes` in all is wanted; false when the memory is not there.
    virtual bool reserve(qsizetype bytes) = 0;
    // False when the memory ran out: the text is then of no use.
    virtual bool append(QByteArrayView bytes) = 0;
};

struct PlainStream {
    bool readFailed = false;  // the device's error says why
    bool tooBig = false;      // more than the byte limit
    bool outOfMemory = false; // the sink could not take a piece
    // The bytes are not the text as they stand (a byte order mark, or not UTF-8), or the text
    // is longer than a pane takes: the sink holds nothing of use, and the file is for the
    // reader that holds it whole.
    bool notPlain = false;
    bool ok() const { return !readFailed && !tooBig && !outOfMemory && !notPlain; }
};

// Reads the file from where it stands to its end into the sink as the declaration of a file
// without "{main}" (the split of utf8_split.h, byte for byte): its line breaks made CR LF, the
// header and "{head}" lines taken off its start where both stand there, and its last line break
// off its end. No more than `limit` bytes are read, and the sink is given no more than
// `sinkLimit`.
PlainStream streamPlainUtf8(QIODevice& file, TextSink& sink,
                            qint64 limit = std::numeric_limits<qint64>::max(),
                            qint64 sinkLimit = std::numeric_limits<qint64>::max());

namespace testing {
// The same in pieces of the given length (at least 4), so that short inputs cross their ends.
PlainStream streamPlainUtf8(QIODevice& file, TextSink& sink, qsizetype pieceLength,
                            qint64 limit = std::numeric_limits<qint64>::max(),
                            qint64 sinkLimit = std::numeric_limits<qint64>::max());
} // namespace testing

} // namespace document
