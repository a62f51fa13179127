#include "core/converter.h"

#include <windows.h>

#include <climits>

namespace document::encoding {
namespace {
QByteArray normalised(const char* name)
{
    return QByteArray(name).toUpper().replace('-', "").replace('_', "");
}

bool isUtf8Name(const char* name)
{
    return normalised(name) == "UTF8";
}

struct Page {
    unsigned number = 0;
    QByteArray name;
};

Page pageNamed(unsigned number)
{
    if (number == 936)
        return {936, "GBK"};
    if (number == 54936)
        return {54936, "GB18030"};
    return {number, "windows-" + QByteArray::number(number)};
}

// The code page a name stands for, or number 0. Wine (8.0) has no GB18030: its decoder then
// reads with GBK, the two-byte part of GB18030 that nearly every Chinese file is written in,
// under GBK's own name; nothing is ever written in a stand-in.
Page pageOf(const char* name, bool decoding)
{
    const QByteArray n = normalised(name);
    unsigned number = 0;
    if (n == "GBK")
        number = 936;
    else if (n == "GB18030")
        number = 54936;
    else if (n.startsWith("WINDOWS") || n.startsWith("CP")) {
        bool ok = false;
        number = n.mid(n.startsWith("CP") ? 2 : 7).toUInt(&ok);
        if (!ok)
            number = 0;
    }
    if (number == 0 || number == CP_UTF8)
        return {};
    if (IsValidCodePage(number))
        return pageNamed(number);
    if (number == 54936 && decoding && IsValidCodePage(936))
        return pageNamed(936);
    return {};
}

// Code pages that take neither WC_NO_BEST_FIT_CHARS nor the used-default flag: they hold every
// character, or (the ISO-2022 and ISCII ones) have no single default.
bool takesNoDefaultFlags(unsigned page)
{
    return page == 54936 || page == 65000 || page == 42 || (page >= 50220 && page <= 50229) ||
           (page >= 57002 && page <= 57011);
}

constexpr qsizetype kSegment = qsizetype(1) << 20;
const QChar kReplacement(QChar::ReplacementCharacter);

// Strict conversion of whole characters; false when some byte does not decode.
bool convertStrictly(unsigned page, QByteArrayView bytes, QChar*& out)
{
    if (bytes.isEmpty())
        return true;
    if (bytes.size() > INT_MAX / 2)
        return false;
    const int n = MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, bytes.data(), int(bytes.size()),
                                      reinterpret_cast<wchar_t*>(out), int(bytes.size()));
    if (n <= 0)
        return false;
    out += n;
    return true;
}
} // namespace

Decoder::Decoder(QStringConverter::Encoding encoding, QStringConverter::Flags flags)
{
    if (encoding == QStringConverter::Utf8) {
        m_utf8.emplace(encoding, flags);
        m_name = "UTF-8";
    }
}

Decoder::Decoder(const char* name, QStringConverter::Flags flags)
    : m_stateless(flags.testFlag(QStringConverter::Flag::Stateless))
{
    if (isUtf8Name(name)) {
        m_utf8.emplace(QStringConverter::Utf8, flags);
        m_name = "UTF-8";
        return;
    }
    const Page page = pageOf(name, /*decoding*/ true);
    CPINFO info{};
    if (page.number == 0 || !GetCPInfo(page.number, &info))
        return;
    m_codePage = page.number;
    m_name = page.name;
    m_gb18030 = page.number == 54936;
    m_leadBytes = QByteArray(256, '\0');
    for (int i = 0; i + 1 < MAX_LEADBYTES && info.LeadByte[i]; i += 2) {
        for (unsigned b = info.LeadByte[i]; b <= info.LeadByte[i + 1]; ++b)
            m_leadBytes[b] = 1;
    }
}

qsizetype Decoder::requiredSpace(qsizetype inputLength) const
{
    if (m_utf8)
        return m_utf8->requiredSpace(inputLength);
    // No character of these code pages takes more UTF-16 units than bytes; what is held back
    // comes out as one U+FFFD at most.
    return inputLength + m_pending.size() + 1;
}

qsizetype Decoder::characterLength(QByteArrayView bytes, qsizetype at) const
{
    const auto b = uchar(bytes[at]);
    const qsizetype left = bytes.size() - at;
    if (m_gb18030) {
        if (b < 0x81 || b == 0xFF)
            return 1;
        if (left < 2)
            return 0;
        const auto second = uchar(bytes[at + 1]);
        if (second < 0x30 || second > 0x39)
            return 2;
        return left < 4 ? 0 : 4;
    }
    if (!m_leadBytes[b])
        return 1;
    return left < 2 ? 0 : 2;
}

QChar* Decoder::convertSlowly(QChar* out, QByteArrayView bytes)
{
    m_error = true;
    // Line by line, then character by character in a line that does not decode: a broken
    // byte costs its own line, not the file.
    for (qsizetype from = 0; from < bytes.size();) {
        qsizetype to = bytes.indexOf('\n', from);
        to = to < 0 ? bytes.size() : to + 1;
        const QByteArrayView line = bytes.sliced(from, to - from);
        if (!convertStrictly(m_codePage, line, out)) {
            for (qsizetype i = 0; i < line.size();) {
                qsizetype length = characterLength(line, i);
                if (length == 0)
                    length = line.size() - i;
                if (convertStrictly(m_codePage, line.sliced(i, length), out)) {
                    i += length;
                } else {
                    *out++ = kReplacement;
                    ++i; // the next byte may begin a character of its own
                }
            }
        }
        from = to;
    }
    return out;
}

QChar* Decoder::convert(QChar* out, QByteArrayView bytes)
{
    if (convertStrictly(m_codePage, bytes, out))
        return out;
    return convertSlowly(out, bytes);
}

QChar* Decoder::appendToBuffer(QChar* out, QByteArrayView input)
{
    if (m_utf8)
        return m_utf8->appendToBuffer(out, input);
    if (m_codePage == 0) {
        m_error = true;
        return out;
    }
    QByteArray joined;
    QByteArrayView bytes = input;
    if (!m_pending.isEmpty()) {
        joined = m_pending + input.toByteArray();
        m_pending.clear();
        bytes = joined;
    }
    // Segments that end between characters; only the last may end inside one.
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < bytes.size()) {
        const qsizetype length = characterLength(bytes, i);
        if (length == 0)
            break;
        i += length;
        if (i - start >= kSegment) {
            out = convert(out, bytes.sliced(start, i - start));
            start = i;
        }
    }
    out = convert(out, bytes.sliced(start, i - start));
    if (i < bytes.size()) {
        if (m_stateless) {
            m_error = true;
            *out++ = kReplacement;
        } else {
            m_pending = bytes.sliced(i).toByteArray();
        }
    }
    return out;
}

QString Decoder::decode(QByteArrayView bytes)
{
    QString text(requiredSpace(bytes.size()), Qt::Uninitialized);
    const QChar* const end = appendToBuffer(text.data(), bytes);
    text.truncate(end - text.constData());
    return text;
}

Encoder::Encoder(QStringConverter::Encoding encoding, QStringConverter::Flags flags)
{
    if (encoding == QStringConverter::Utf8) {
        m_utf8.emplace(encoding, flags);
        m_name = "UTF-8";
    }
}

Encoder::Encoder(const char* name, QStringConverter::Flags flags)
{
    if (isUtf8Name(name)) {
        m_utf8.emplace(QStringConverter::Utf8, flags);
        m_name = "UTF-8";
        return;
    }
    const Page page = pageOf(name, /*decoding*/ false);
    CPINFO info{};
    if (page.number == 0 || !GetCPInfo(page.number, &info))
        return;
    m_codePage = page.number;
    m_name = page.name;
    m_maxCharSize = qMax(1u, unsigned(info.MaxCharSize));
}

qsizetype Encoder::requiredSpace(qsizetype inputLength) const
{
    if (m_utf8)
        return m_utf8->requiredSpace(inputLength);
    return inputLength * qsizetype(m_maxCharSize);
}

char* Encoder::appendToBuffer(char* out, QStringView text)
{
    if (m_utf8)
        return m_utf8->appendToBuffer(out, text);
    if (m_codePage == 0) {
        m_error = true;
        return out;
    }
    const auto* wide = reinterpret_cast<const wchar_t*>(text.utf16());
    // In slices whose bytes an int can count; a surrogate pair is never cut in two.
    constexpr qsizetype slice = qsizetype(1) << 24;
    while (!text.isEmpty()) {
        qsizetype n = qMin(slice, text.size());
        if (n < text.size() && text[n - 1].isHighSurrogate())
            --n;
        const bool plain = takesNoDefaultFlags(m_codePage);
        BOOL usedDefault = FALSE;
        const int written = WideCharToMultiByte(m_codePage, plain ? 0 : WC_NO_BEST_FIT_CHARS, wide,
                                                int(n), out, int(n * qsizetype(m_maxCharSize)),
                                                nullptr, plain ? nullptr : &usedDefault);
        if (written <= 0 || usedDefault)
            m_error = true;
        out += qMax(written, 0);
        wide += n;
        text = text.sliced(n);
    }
    return out;
}

QByteArray Encoder::encode(QStringView text)
{
    QByteArray bytes(requiredSpace(text.size()), Qt::Uninitialized);
    const char* const end = appendToBuffer(bytes.data(), text);
    bytes.truncate(end - bytes.constData());
    return bytes;
}

} // namespace document::encoding
