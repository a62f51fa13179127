#pragma once

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <QByteArray>
#include <QByteArrayView>
#include <QStringConverter>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringView>

#include <optional>
#else
#include <QStringDecoder>
#include <QStringEncoder>
#endif

// The converters between a named code page and text. On Linux Qt's own, which ICU backs. Qt
// for Windows has no ICU and knows only UTF-8 and UTF-16 by name, so there the system's own
// converters do the work (MultiByteToWideChar, WideCharToMultiByte), behind the same interface:
// a decoder puts U+FFFD where bytes do not decode and says so through hasError(), holds an
// incomplete last character until more bytes come, and an encoder reports a character the code
// page lacks through hasError(). Names on Windows: "UTF-8", "GBK" (code page 936), "GB18030"
// (54936) and "windows-N" (code page N); any other name makes an invalid converter.
namespace document::encoding {

#ifdef Q_OS_WIN

class Decoder {
public:
    Decoder() = default;
    explicit Decoder(QStringConverter::Encoding encoding,
                     QStringConverter::Flags flags = QStringConverter::Flag::Default);
    explicit Decoder(const char* name,
                     QStringConverter::Flags flags = QStringConverter::Flag::Default);

    bool isValid() const { return m_utf8 || m_codePage != 0; }
    const char* name() const { return m_name.constData(); }
    bool hasError() const { return m_utf8 ? m_utf8->hasError() : m_error; }
    qsizetype requiredSpace(qsizetype inputLength) const;
    QChar* appendToBuffer(QChar* out, QByteArrayView bytes);
    QString decode(QByteArrayView bytes);
    QString operator()(QByteArrayView bytes) { return decode(bytes); }

private:
    // Writes the characters of whole characters' bytes, U+FFFD where they do not decode.
    QChar* convert(QChar* out, QByteArrayView bytes);
    QChar* convertSlowly(QChar* out, QByteArrayView bytes);
    // The length of the character whose first byte is at `at`, or 0 when the bytes end first.
    qsizetype characterLength(QByteArrayView bytes, qsizetype at) const;

    std::optional<QStringDecoder> m_utf8;
    unsigned m_codePage = 0;
    bool m_gb18030 = false;
    bool m_stateless = false;
    bool m_error = false;
    QByteArray m_leadBytes; // 256 flags: a byte that begins a two-byte character
    QByteArray m_pending;   // the start of a character the last bytes ended in
    QByteArray m_name;
};

class Encoder {
public:
    Encoder() = default;
    explicit Encoder(QStringConverter::Encoding encoding,
                     QStringConverter::Flags flags = QStringConverter::Flag::Default);
    explicit Encoder(const char* name,
                     QStringConverter::Flags flags = QStringConverter::Flag::Default);

    bool isValid() const { return m_utf8 || m_codePage != 0; }
    const char* name() const { return m_name.constData(); }
    bool hasError() const { return m_utf8 ? m_utf8->hasError() : m_error; }
    qsizetype requiredSpace(qsizetype inputLength) const;
    char* appendToBuffer(char* out, QStringView text);
    QByteArray encode(QStringView text);
    QByteArray operator()(QStringView text) { return encode(text); }

private:
    std::optional<QStringEncoder> m_utf8;
    unsigned m_codePage = 0;
    unsigned m_maxCharSize = 1;
    bool m_error = false;
    QByteArray m_name;
};

#else

using Decoder = QStringDecoder;
using Encoder = QStringEncoder;

#endif

} // namespace document::encoding
