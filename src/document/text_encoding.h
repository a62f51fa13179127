#pragma once

#include <QByteArray>
#include <QString>

// Turning a file's bytes into text and back.
namespace document::encoding {

struct Decoded {
    QString text;
    QByteArray encoding; // the name of the encoding the text was read in
    bool replacedInvalidBytes = false;
    // Every line break of the text is CR LF (a lone CR or LF is none). Found while decoding,
    // when the text is still in the cache.
    bool crLfBreaksOnly = false;
};

// A UTF-8 byte order mark means UTF-8 (the mark is not part of the text). Otherwise the bytes
// are decoded strictly in the system code page, then in UTF-8, then in GB18030, which holds
// GBK and GB2312, the code page of Chinese Windows. When none of them takes every byte, the
// one that leaves the fewest bytes undecoded is used, with U+FFFD in their place.
Decoded decode(const QByteArray& bytes, const QByteArray& systemCodePage);

// Every CR of the text is followed by LF, and every LF follows a CR.
bool hasOnlyCrLfBreaks(QStringView text);

struct Encoded {
    bool ok = false;
    QByteArray bytes;
    // On failure: the first character the code page cannot hold, and its index in the text.
    char32_t character = 0;
    qsizetype index = -1;
};

// The text in the given code page, without a byte order mark.
Encoded encode(const QString& text, const QByteArray& codePage);

// Where an index of a text lies, as a 1-based line and column (a column counts characters,
// a surrogate pair as one; CR LF, a lone CR and a lone LF each end a line).
struct TextPosition {
    qsizetype line = 1;
    qsizetype column = 1;
};
TextPosition positionOf(QStringView text, qsizetype index);

} // namespace document::encoding
