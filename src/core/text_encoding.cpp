#include "core/text_encoding.h"

#include "core/code_page.h"
#include "core/converter.h"
#include "core/crlf_mismatch.h"
#include "core/gb18030_table.h"

#include <QList>

#include <optional>

namespace document::encoding {
namespace {
constexpr QStringConverter::Flags kStrict =
    QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;
// Reading a file: the state carries a character over from one piece to the next, and holds
// an incomplete last one until it is given up (see flushIncomplete).
constexpr QStringConverter::Flags kStateful = QStringConverter::Flag::ConvertInitialBom;

bool crLfOnlyGiven(const char16_t* p, qsizetype n, char16_t mismatch)
{
    return n == 0 || (!mismatch && p[0] != u'\n' && p[n - 1] != u'\r');
}

struct Clean {
    QString text;
    bool crLfBreaksOnly = false;
    // Every byte decoded but an incomplete last character, which became one U+FFFD.
    bool lastCharacterCut = false;
};

// Decoders keep the start of a character that the bytes end in, waiting for the rest, and when
// told that no more bytes come, some drop it without a word. An LF byte, which continues no
// character in any encoding tried here, makes them give it up as an invalid sequence.
// Writes what it gives at out; the result points past it.
QChar* flushIncomplete(Decoder& decoder, QChar* out, bool& cut)
{
    QChar* const end = decoder.appendToBuffer(out, QByteArrayView("\n", 1));
    cut = !(end - out == 1 && *out == QLatin1Char('\n'));
    if (!cut)
        return out;
    *out = QChar(QChar::ReplacementCharacter);
    return out + 1;
}

// Decodes the whole of `bytes` strictly in one encoding, or gives up at the first piece that
// does not decode: a file in another encoding than the one tried usually shows it within its
// first lines, so a wrong guess costs little. The pieces end at LF bytes, which no encoding
// tried here uses inside a multi-byte character. A last character cut off short is no reason
// to give up: the file was cut, not written in another encoding.
// Each piece's line breaks are checked as soon as it is decoded, while it is in the cache.
std::optional<Clean> decodeCleanly(const QByteArray& bytes, const char* name)
{
    Decoder decoder(name, kStateful);
    if (!decoder.isValid())
        return std::nullopt;
    // Room for what the flush at the end may give.
    QString text(decoder.requiredSpace(bytes.size() + 1) + 1, Qt::Uninitialized);
    QChar* const begin = text.data();
    QChar* out = begin;
    const char16_t* const chars = reinterpret_cast<const char16_t*>(begin);
    char16_t mismatch = 0;
    qsizetype checked = 0; // the pairs starting before this index are checked
    const auto check = [&] {
        const qsizetype written = out - begin;
        if (!mismatch && written > checked + 1) {
            mismatch = crLfMismatch(chars, checked, written - 1);
            checked = written - 1;
        }
    };
    constexpr qsizetype piece = qsizetype(1) << 20;
    for (qsizetype from = 0; from < bytes.size();) {
        qsizetype to = bytes.indexOf('\n', qMin(from + piece, bytes.size() - 1));
        to = to < 0 ? bytes.size() : to + 1;
        out = decoder.appendToBuffer(out, QByteArrayView(bytes).sliced(from, to - from));
        if (decoder.hasError())
            return std::nullopt;
        check();
        from = to;
    }
    bool cut = false;
    out = flushIncomplete(decoder, out, cut);
    check();
    const qsizetype n = out - begin;
    const bool crLfBreaksOnly = crLfOnlyGiven(chars, n, mismatch);
    text.truncate(n);
    return Clean{std::move(text), crLfBreaksOnly, cut};
}

// The whole of `bytes` in one encoding, U+FFFD in place of what does not decode, an
// incomplete last character included.
QString decodeReplacing(Decoder& decoder, QByteArrayView bytes, bool& replaced)
{
    QString text(decoder.requiredSpace(bytes.size() + 1) + 1, Qt::Uninitialized);
    QChar* out = decoder.appendToBuffer(text.data(), bytes);
    replaced = decoder.hasError();
    bool cut = false;
    out = flushIncomplete(decoder, out, cut);
    replaced = replaced || cut;
    text.truncate(out - text.constData());
    // Some decoders (EUC-JP, Shift_JIS) put SUB, U+001A, where they fail. Where the bytes hold
    // no SUB of their own, every one is such a place, and is shown as every other.
    if (replaced && !bytes.contains('\x1A'))
        text.replace(QChar(0x1A), QChar(QChar::ReplacementCharacter));
    return text;
}

qsizetype replacementCount(const QString& text)
{
    return text.count(QChar(QChar::ReplacementCharacter));
}
} // namespace

QString fromUtf8Exactly(QByteArrayView utf8)
{
    QStringDecoder decoder(QStringConverter::Utf8, kStrict);
    return decoder.decode(utf8);
}

bool hasOnlyCrLfBreaks(QStringView text)
{
    const char16_t* const p = text.utf16();
    const qsizetype n = text.size();
    return crLfOnlyGiven(p, n, n > 1 ? crLfMismatch(p, 0, n - 1) : 0);
}

namespace {
// `breaksChecked` tells whether out.crLfBreaksOnly was found out on the way.
Decoded decodeText(const QByteArray& bytes, const QByteArray& systemCodePage, bool& breaksChecked)
{
    Decoded out;
    breaksChecked = false;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        Decoder utf8(QStringConverter::Utf8, kStateful);
        out.text = decodeReplacing(utf8, QByteArrayView(bytes).sliced(3), out.replacedInvalidBytes);
        out.encoding = "UTF-8";
        out.byteOrderMark = true;
        return out;
    }

    // Strict UTF-8 first: text in any other code page is almost never valid UTF-8, while UTF-8
    // Chinese is often valid GBK or GB18030 as well, as nonsense. Then the system's code page,
    // then GB18030, which holds GBK and GB2312, the code pages of Chinese Windows.
    QList<QByteArray> candidates{"UTF-8"};
    if (!document::codepage::isUtf8(systemCodePage))
        candidates.append(systemCodePage);
    if (!document::codepage::isGb18030(systemCodePage))
        candidates.append("GB18030");

    for (const QByteArray& name : candidates) {
        if (std::optional<Clean> clean = decodeCleanly(bytes, name.constData())) {
            out.text = std::move(clean->text);
            out.crLfBreaksOnly = clean->crLfBreaksOnly;
            breaksChecked = true;
            out.encoding = Decoder(name.constData()).name();
            out.replacedInvalidBytes = clean->lastCharacterCut;
            return out;
        }
    }

    // No candidate takes every byte: the one that leaves the fewest undecoded, the first of
    // equals.
    qsizetype fewestReplaced = -1;
    for (const QByteArray& name : candidates) {
        Decoder decoder(name.constData(), kStateful);
        if (!decoder.isValid())
            continue;
        bool replaced = false;
        QString text = decodeReplacing(decoder, bytes, replaced);
        if (!replaced) {
            out.text = std::move(text);
            out.encoding = decoder.name();
            out.replacedInvalidBytes = false;
            return out;
        }
        const qsizetype count = replacementCount(text);
        if (fewestReplaced < 0 || count < fewestReplaced) {
            fewestReplaced = count;
            out.text = std::move(text);
            out.encoding = decoder.name();
        }
    }
    // UTF-8 always has a decoder, so some candidate was taken.
    out.replacedInvalidBytes = true;
    return out;
}
} // namespace

Decoded decode(const QByteArray& bytes, const QByteArray& systemCodePage)
{
    bool breaksChecked = false;
    Decoded out = decodeText(bytes, systemCodePage, breaksChecked);
    if (!breaksChecked)
        out.crLfBreaksOnly = hasOnlyCrLfBreaks(out.text);
    return out;
}

namespace {
// Encoders may put a stand-in ('?', SUB, a look-alike) for a character they cannot store and
// still report success (Qt's own Latin-1 encoder always does), so a text counts as stored
// only when decoding its bytes gives it back.
class ExactEncoder {
public:
    explicit ExactEncoder(const QByteArray& codePage)
        : m_encoder(codePage.constData(), QStringConverter::Flag::Stateless)
    {
        // A code page without a converter stores nothing: never a silent UTF-8 instead.
        if (!m_encoder.isValid())
            return;
        m_decoder = Decoder(m_encoder.name(), kStrict);
        m_everyCharacter =
            codepage::isUtf8(m_encoder.name()) || codepage::isGb18030(m_encoder.name());
    }

    bool isValid() const { return m_encoder.isValid(); }
    qsizetype requiredSpace(qsizetype length) const
    {
        return m_encoder.isValid() ? m_encoder.requiredSpace(length) : 0;
    }

    // Appends the bytes of text at out; nullptr when they do not give the text back.
    char* append(char* out, QStringView text)
    {
        if (!m_encoder.isValid())
            return nullptr;
        // In slices, so that the text decoded again stays small.
        constexpr qsizetype slice = qsizetype(1) << 18;
        while (!text.isEmpty()) {
            qsizetype n = qMin(slice, text.size());
            if (n < text.size() && text[n - 1].isHighSurrogate())
                --n; // a pair is never cut in two
            const QStringView part = text.first(n);
            char* const end = m_encoder.appendToBuffer(out, part);
            if (m_encoder.hasError() || !givesBack(QByteArrayView(out, end - out), part))
                return nullptr;
            out = end;
            text = text.sliced(n);
        }
        return out;
    }

    // A new encoder for each question: one that failed keeps its error flag.
    static bool storesExactly(const QByteArray& codePage, QStringView text)
    {
        ExactEncoder encoder(codePage);
        QByteArray bytes(encoder.requiredSpace(text.size()), Qt::Uninitialized);
        return encoder.append(bytes.data(), text) != nullptr;
    }

private:
    bool givesBack(QByteArrayView bytes, QStringView text)
    {
        // UTF-8 and GB18030 hold every character: only half of a surrogate pair is lost. That
        // is seen in the text itself, at a fraction of the cost of decoding it again.
        if (m_everyCharacter)
            return pairsOnly(text);
        const qsizetype room = m_decoder.requiredSpace(bytes.size());
        if (m_back.size() < room)
            m_back.resize(room);
        const QChar* const end = m_decoder.appendToBuffer(m_back.data(), bytes);
        return !m_decoder.hasError() &&
               QStringView(m_back.constData(), end - m_back.constData()) == text;
    }

    // Every surrogate stands in a pair. Blocks without any surrogate, nearly all of them, are
    // passed over by a test without branches, which the compiler does many characters at a time.
    static bool pairsOnly(QStringView text)
    {
        const char16_t* const p = text.utf16();
        const qsizetype n = text.size();
        constexpr qsizetype block = 4096;
        for (qsizetype i = 0; i < n;) {
            const qsizetype to = qMin(i + block, n);
            char16_t any = 0;
            for (qsizetype k = i; k < to; ++k)
                any |= char16_t((p[k] & 0xF800) == 0xD800);
            if (!any) {
                i = to;
                continue;
            }
            // A pair may end past the block; the next one then starts after it.
            for (; i < to; ++i) {
                if ((p[i] & 0xF800) != 0xD800)
                    continue;
                if (p[i] >= 0xDC00 || i + 1 >= n || (p[i + 1] & 0xFC00) != 0xDC00)
                    return false;
                ++i;
            }
        }
        return true;
    }

    Encoder m_encoder;
    Decoder m_decoder;
    QString m_back;
    bool m_everyCharacter = false;
};
} // namespace

std::optional<QByteArray> encodeExactly(std::initializer_list<QStringView> pieces,
                                        const QByteArray& codePage)
{
    ExactEncoder encoder(codePage);
    qsizetype length = 0;
    for (QStringView piece : pieces)
        length += piece.size();
    QByteArray bytes(encoder.requiredSpace(length), Qt::Uninitialized);
    char* out = bytes.data();
    for (QStringView piece : pieces) {
        out = encoder.append(out, piece);
        if (!out)
            return std::nullopt;
    }
    bytes.truncate(out - bytes.constData());
    return bytes;
}

struct Utf8Encoder::Impl {
    explicit Impl(const QByteArray& codePage)
        : encoder(codePage), table(encoder.isValid() && codepage::isGb18030(codePage))
    {
    }
    ExactEncoder encoder;
    bool table; // GB18030 through its table (gb18030_table.h)
    QStringDecoder decoder{QStringConverter::Utf8, kStrict};
    QString text; // a slice as UTF-16
};

Utf8Encoder::Utf8Encoder(const QByteArray& codePage) : m(std::make_unique<Impl>(codePage)) {}
Utf8Encoder::~Utf8Encoder() = default;

bool Utf8Encoder::isValid() const
{
    return m->encoder.isValid();
}

qsizetype Utf8Encoder::requiredSpace(qsizetype length) const
{
    // UTF-8 never gives more units than bytes; the table at most two bytes for one.
    return qMax(m->encoder.requiredSpace(length), 2 * length);
}

char* Utf8Encoder::append(char* out, QByteArrayView utf8)
{
    if (!m->encoder.isValid())
        return nullptr;
    // A slice of this size and its text stay in a core's cache while they are converted.
    constexpr qsizetype slice = qsizetype(1) << 18;
    if (m->text.size() < qMin(slice, utf8.size()))
        m->text.resize(qMin(slice, utf8.size()));
    while (!utf8.isEmpty()) {
        qsizetype n = qMin(slice, utf8.size());
        // Cut before a byte that starts a character: a slice of valid UTF-8 on its own decodes
        // as it does within the whole.
        for (int k = 0; k < 3 && n < utf8.size() && (uchar(utf8[n]) & 0xC0) == 0x80; ++k)
            --n;
        const QByteArrayView part = utf8.first(n);
        utf8 = utf8.sliced(n);
        if (char* const end = m->table ? appendGb18030(out, part) : nullptr) {
            out = end;
            continue;
        }
        if (!part.isValidUtf8())
            return nullptr;
        const QChar* const end = m->decoder.appendToBuffer(m->text.data(), part);
        out = m->encoder.append(out, QStringView(m->text.constData(), end));
        if (!out)
            return nullptr;
    }
    return out;
}

Encoded encode(const QString& text, const QByteArray& codePage)
{
    Encoded out;
    if (!ExactEncoder(codePage).isValid()) {
        out.unknownCodePage = true;
        return out;
    }
    if (std::optional<QByteArray> bytes = encodeExactly({text}, codePage)) {
        out.ok = true;
        out.bytes = std::move(*bytes);
        return out;
    }

    // Only on failure: find the first line that is not stored exactly, then the character in
    // it.
    const QStringView all(text);
    qsizetype lineStart = 0;
    while (lineStart < all.size()) {
        qsizetype lineEnd = all.indexOf(QLatin1Char('\n'), lineStart);
        lineEnd = lineEnd < 0 ? all.size() : lineEnd + 1;
        if (!ExactEncoder::storesExactly(codePage, all.sliced(lineStart, lineEnd - lineStart))) {
            for (qsizetype i = lineStart; i < lineEnd;) {
                const qsizetype width =
                    (all[i].isHighSurrogate() && i + 1 < lineEnd && all[i + 1].isLowSurrogate())
                        ? 2
                        : 1;
                if (!ExactEncoder::storesExactly(codePage, all.sliced(i, width))) {
                    out.index = i;
                    out.character = width == 2 ? QChar::surrogateToUcs4(all[i], all[i + 1])
                                               : char32_t(all[i].unicode());
                    return out;
                }
                i += width;
            }
            // Each character alone is stored, the line is not: the line's start is the place.
            out.index = lineStart;
            out.character = char32_t(all[lineStart].unicode());
            return out;
        }
        lineStart = lineEnd;
    }
    // The text as a whole is not stored exactly, although every line is.
    out.index = 0;
    out.character = text.isEmpty() ? 0 : char32_t(text.front().unicode());
    return out;
}

TextPosition positionOf(QStringView text, qsizetype index)
{
    TextPosition pos;
    for (qsizetype i = 0; i < index && i < text.size(); ++i) {
        const QChar c = text[i];
        const bool crBeforeLf =
            c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n');
        if (crBeforeLf)
            continue; // the LF ends the line
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            ++pos.line;
            pos.column = 1;
        } else if (!c.isLowSurrogate() || i == 0 || !text[i - 1].isHighSurrogate()) {
            ++pos.column;
        }
    }
    return pos;
}

} // namespace document::encoding
