#pragma once

#include "core/failure.h"
#include "core/plain_stream.h"
#include "core/utf8_split.h"

#include <QByteArray>
#include <QString>

namespace document {

class TextBuffer;

// A program is kept on disk as one Pascal source file: a header comment line, "{head}", the
// declaration part, "{main}" and the main program part, each followed by CR LF. The header
// and the markers are brace comments, so the file compiles as it is.

struct WriteOptions {
    // The code page to write in; empty for the system's.
    QByteArray codePage;
    // Put a UTF-8 byte order mark first (only when writing UTF-8).
    bool byteOrderMark = false;
    // Make the new bytes reach the disk before they replace the old file. A copy kept only in
    // case it is needed may skip that.
    bool durable = true;
};

// Writes the two pane texts as a sectioned source file, in the system code page unless the
// options name another. The bytes are put in the file by saveBytes (safe_save.h): an existing
// file is replaced only once the new one is complete, or written in place where a new file
// could not keep its owner, group or links. Nothing is written when a character cannot be
// stored in the code page. Kind None when the file was written.
document::Failure writeSectionedSource(const QString& path, const QString& declaration,
                                       const QString& mainText, const WriteOptions& options = {});

// The same from the two texts in UTF-8, as the panes hold them. In UTF-8 the file is written
// from those bytes once they are checked to be UTF-8, with no copy of them made; any other code
// page is converted a bounded piece at a time. Bytes that are not UTF-8, or a character the
// code page cannot hold, take the way of the texts above, which reports where it stands.
document::Failure writeSectionedSourceUtf8(const QString& path, QByteArrayView declaration,
                                           QByteArrayView mainText,
                                           const WriteOptions& options = {});

// Reads a sectioned source file and splits it into the two pane texts, in UTF-8 as the panes
// take them; this is how Open reads. The split is made in the given buffer (the main window's
// hidden rtf1), which is empty afterwards. A file that reads as UTF-8 is split in its own bytes
// and never held as UTF-16.
struct Utf8ReadResult {
    document::Failure failure; // kind None when the file was read
    bool ok() const { return !failure.failed(); }
    QByteArray declaration;
    QByteArray mainText;
    // False when the file has no "{main}" marker: its whole text is then the declaration.
    bool hadMainMarker = false;
    // Bytes that no candidate encoding could decode became U+FFFD, which saving then writes.
    bool replacedInvalidBytes = false;
    // The encoding the text was read in, e.g. "UTF-8" or "GB18030", and whether a UTF-8 byte
    // order mark came first: what a save of the same document writes again.
    QString encoding;
    bool byteOrderMark = false;
    // Open's read only: the declaration went straight into its pane, and both texts here are
    // empty (the main text too: the file has no "{main}").
    bool streamed = false;
};
Utf8ReadResult readSectionedSourceUtf8(const QString& path, TextBuffer& buffer);

// The second half of that: the pane texts of a file's contents as readSplitPlainUtf8 gives
// them, the parts it split taken as they are, other bytes decoded and split in the buffer.
Utf8ReadResult panesOf(ReadSplit&& read, TextBuffer& buffer);

// The declaration pane as Open fills it: begin (TextSink) is where the panes are kept.
class PaneFill : public TextSink {
public:
    // Puts back what the pane held before begin, if it began.
    virtual void discard() = 0;
};

// Open's read: the same texts, but a file that goes whole into the declaration pane as it
// stands (UTF-8 without a byte order mark, and no "{main}" that splits it) is read straight
// into it, a piece at a time, so that the file is not held a second time beside the pane's own
// copy; the result then says `streamed`. The file is looked through for the marker first. On a
// failure the pane has been given back what it held.
Utf8ReadResult openSectionedSource(const QString& path, PaneFill& declaration, TextBuffer& buffer);

// The text of the file for the two panes, before encoding.
QString composeSectionedText(const QString& declaration, const QString& mainText);

} // namespace document
