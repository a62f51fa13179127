#pragma once

#include <QByteArray>
#include <QString>

#include <initializer_list>
#include <memory>
#include <optional>

// Turning a file's bytes into text and back.
namespace document::encoding {

struct Decoded {
    QString text;
    QByteArray encoding;        // the name of the encoding the text was read in
    bool byteOrderMark = false; // the bytes began with a UTF-8 byte order mark
    bool replacedInvalidBytes = false;
    // Every line break of the text is CR LF (a lone CR or LF is none). Found while decoding,
    // when the text is still in the cache.
    bool crLfBreaksOnly = false;
};

// A UTF-8 byte order mark means UTF-8 (the mark is not part of the text). Otherwise the bytes
// are decoded strictly in UTF-8, then in the system code page, then in GB18030, which holds
// GBK and GB2312, the code page of Chinese Windows; the first that takes every byte is used,
// also when only an incomplete last character is left over (the file was cut short). When none
// of them takes every byte, the one that leaves the fewest bytes undecoded is used, with U+FFFD
// in their place. An incomplete last character is always one U+FFFD, never dropped.
Decoded decode(const QByteArray& bytes, const QByteArray& systemCodePage);

// UTF-8 bytes as text, every character kept: QString::fromUtf8 drops a U+FEFF in the first
// place, which in a pane's text or in a part of a file is a character like any other.
QString fromUtf8Exactly(QByteArrayView utf8);

// Every CR of the text is followed by LF, and every LF follows a CR.
bool hasOnlyCrLfBreaks(QStringView text);

struct Encoded {
    bool ok = false;
    QByteArray bytes;
    // On failure: the first character the code page cannot hold, and its index in the text.
    char32_t character = 0;
    qsizetype index = -1;
    // The code page has no converter here: nothing is stored in it.
    bool unknownCodePage = false;
};

// The text in the given code page, without a byte order mark. It fails at the first character
// that decoding the bytes would not give back, whatever the encoder says of it. A code page
// without a converter stores nothing (unknownCodePage), never UTF-8 in its place.
Encoded encode(const QString& text, const QByteArray& codePage);

// The pieces, one after the other, in the code page: nothing unless decoding the bytes gives
// every character back (and nothing in a code page without a converter).
std::optional<QByteArray> encodeExactly(std::initializer_list<QStringView> pieces,
                                        const QByteArray& codePage);

// Converts UTF-8 bytes to a code page a bounded slice at a time: no text, however long, is
// ever held whole as UTF-16. One converter serves one thread.
class Utf8Encoder {
public:
    explicit Utf8Encoder(const QByteArray& codePage);
    ~Utf8Encoder();
    Utf8Encoder(const Utf8Encoder&) = delete;
    Utf8Encoder& operator=(const Utf8Encoder&) = delete;

    // False for a code page without a converter, which stores nothing.
    bool isValid() const;
    // The most bytes append() writes for `length` bytes of UTF-8.
    qsizetype requiredSpace(qsizetype length) const;
    // Writes the bytes of `utf8` at out and points past them; nullptr unless it is valid UTF-8
    // and decoding the result gives every character back. A text cut where a character starts
    // converts as it does within the whole.
    char* append(char* out, QByteArrayView utf8);

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

// Where an index of a text lies, as a 1-based line and column (a column counts characters,
// a surrogate pair as one; CR LF, a lone CR and a lone LF each end a line).
struct TextPosition {
    qsizetype line = 1;
    qsizetype column = 1;
};
TextPosition positionOf(QStringView text, qsizetype index);

} // namespace document::encoding
