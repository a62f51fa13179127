#pragma once

#include "core/failure.h"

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

struct ReadResult {
    document::Failure failure; // kind None when the file was read
    bool ok() const { return !failure.failed(); }
    QString declaration;
    QString mainText;
    // False when the file has no "{main}" marker: its whole text is then the declaration.
    bool hadMainMarker = false;
    // Bytes that no candidate encoding could decode became U+FFFD, which saving then writes.
    bool replacedInvalidBytes = false;
    // The encoding the text was read in, e.g. "UTF-8" or "GB18030".
    QString encoding;
};

// Reads a sectioned source file and splits it into the two pane texts.
ReadResult readSectionedSource(const QString& path);

// The same, splitting in the given buffer (the main window's hidden rtf1); the two parts take
// the text with them, so the buffer is empty afterwards.
ReadResult readSectionedSource(const QString& path, TextBuffer& buffer);

// The same with the two texts in UTF-8, as the panes take them; Open reads this way. A file
// that reads as UTF-8 is split in its own bytes and never held as UTF-16; the buffer is left
// empty either way.
struct Utf8ReadResult {
    document::Failure failure; // kind None when the file was read
    bool ok() const { return !failure.failed(); }
    QByteArray declaration;
    QByteArray mainText;
    bool hadMainMarker = false;
    bool replacedInvalidBytes = false;
    QString encoding;
};
Utf8ReadResult readSectionedSourceUtf8(const QString& path, TextBuffer& buffer);

// The byte-level pieces, for callers that have no file.

// The text of the file for the two panes, before encoding.
QString composeSectionedText(const QString& declaration, const QString& mainText);

// What the writer puts around the two texts: the file is before + declaration + between +
// mainText + after. For a writer that has the texts' bytes already.
struct SectionedFrame {
    QString before;
    QString between;
    QString after;
};
SectionedFrame sectionedFrame();

struct SplitTexts {
    QString declaration;
    QString mainText;
    bool hadMainMarker = false;
};
// Splits the text of a file (any line ends) into the two pane texts.
SplitTexts splitSectionedText(const QString& fileText);
SplitTexts splitSectionedText(const QString& fileText, TextBuffer& buffer);

} // namespace document
