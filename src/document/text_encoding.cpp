#include "document/text_encoding.h"

#include "document/code_page.h"

#include <QList>
#include <QStringDecoder>
#include <QStringEncoder>

#include <optional>

namespace document::encoding {
namespace {
constexpr QStringConverter::Flags kStrict =
    QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;

// Nonzero when, for some i in [from, to), "a CR at i" and "an LF at i + 1" disagree: a CR
// without its LF, or an LF after another character. (An LF in the very first place and a CR in
// the last have no pair; they are checked apart.) Comparing without branching, in blocks of a
// fixed length, lets the compiler test many characters at a time (at -O2 as well); lines are
// too short for a search from break to break to be as fast.
char16_t crLfMismatch(const char16_t* p, qsizetype from, qsizetype to)
{
    constexpr qsizetype block = 4096;
    char16_t mismatch = 0; // as wide as the characters, so that many fit in a register
    for (; from + block <= to && !mismatch; from += block) {
        const char16_t* const b = p + from;
        for (qsizetype i = 0; i < block; ++i)
            mismatch |= char16_t(b[i] == u'\r') ^ char16_t(b[i + 1] == u'\n');
    }
    for (qsizetype i = from; i < to && !mismatch; ++i)
        mismatch |= char16_t(p[i] == u'\r') ^ char16_t(p[i + 1] == u'\n');
    return mismatch;
}

bool crLfOnlyGiven(const char16_t* p, qsizetype n, char16_t mismatch)
{
    return n == 0 || (!mismatch && p[0] != u'\n' && p[n - 1] != u'\r');
}

struct Clean {
    QString text;
    bool crLfBreaksOnly = false;
};

// Decodes the whole of `bytes` strictly in one encoding, or gives up at the first piece that
// does not decode: a file in another encoding than the one tried usually shows it within its
// first lines, so a wrong guess costs little. The pieces end at LF bytes, which no encoding
// tried here uses inside a multi-byte character, so each piece decodes on its own.
// Each piece's line breaks are checked as soon as it is decoded, while it is in the cache.
std::optional<Clean> decodeCleanly(const QByteArray& bytes, const char* name)
{
    QStringDecoder decoder(name, kStrict);
    if (!decoder.isValid())
        return std::nullopt;
    QString text(decoder.requiredSpace(bytes.size()), Qt::Uninitialized);
    QChar* const begin = text.data();
    QChar* out = begin;
    const char16_t* const chars = reinterpret_cast<const char16_t*>(begin);
    char16_t mismatch = 0;
    qsizetype checked = 0; // the pairs starting before this index are checked
    constexpr qsizetype piece = qsizetype(1) << 20;
    for (qsizetype from = 0; from < bytes.size();) {
        qsizetype to = bytes.indexOf('\n', qMin(from + piece, bytes.size() - 1));
        to = to < 0 ? bytes.size() : to + 1;
        out = decoder.appendToBuffer(out, QByteArrayView(bytes).sliced(from, to - from));
        if (decoder.hasError())
            return std::nullopt;
        const qsizetype written = out - begin;
        if (!mismatch && written > checked + 1) {
            mismatch = crLfMismatch(chars, checked, written - 1);
            checked = written - 1;
        }
        from = to;
    }
    const qsizetype n = out - begin;
    const bool crLfBreaksOnly = crLfOnlyGiven(chars, n, mismatch);
    text.truncate(n);
    return Clean{std::move(text), crLfBreaksOnly};
}

qsizetype replacementCount(const QString& text)
{
    return text.count(QChar(QChar::ReplacementCharacter));
}
} // namespace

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
        QStringDecoder utf8(QStringConverter::Utf8, kStrict);
        out.text = utf8(QByteArrayView(bytes).sliced(3));
        out.encoding = "UTF-8";
        out.replacedInvalidBytes = utf8.hasError();
        return out;
    }

    // UTF-8 before GB18030: UTF-8 text decodes without error as GB18030 nonsense far more
    // often than the other way round.
    QList<QByteArray> candidates{systemCodePage};
    if (!document::codepage::isUtf8(systemCodePage))
        candidates.append("UTF-8");
    if (!document::codepage::isGb18030(systemCodePage))
        candidates.append("GB18030");

    for (const QByteArray& name : candidates) {
        if (std::optional<Clean> clean = decodeCleanly(bytes, name.constData())) {
            out.text = std::move(clean->text);
            out.crLfBreaksOnly = clean->crLfBreaksOnly;
            breaksChecked = true;
            out.encoding = QStringDecoder(name.constData()).name();
            out.replacedInvalidBytes = false;
            return out;
        }
    }

    // No candidate takes every byte: the one that leaves the fewest undecoded.
    qsizetype fewestReplaced = -1;
    for (const QByteArray& name : candidates) {
        QStringDecoder decoder(name.constData(), kStrict);
        if (!decoder.isValid())
            continue;
        QString text = decoder(bytes);
        if (!decoder.hasError()) {
            out.text = std::move(text);
            out.encoding = decoder.name();
            out.replacedInvalidBytes = false;
            return out;
        }
        const qsizetype replaced = replacementCount(text);
        if (fewestReplaced < 0 || replaced < fewestReplaced) {
            fewestReplaced = replaced;
            out.text = std::move(text);
            out.encoding = decoder.name();
        }
    }
    if (fewestReplaced < 0) {
        // No usable decoder at all (an unknown system code page): UTF-8 with replacements.
        QStringDecoder utf8(QStringConverter::Utf8, kStrict);
        out.text = utf8(bytes);
        out.encoding = "UTF-8";
        out.replacedInvalidBytes = utf8.hasError();
        return out;
    }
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

Encoded encode(const QString& text, const QByteArray& codePage)
{
    Encoded out;
    QStringEncoder encoder(codePage.constData(), QStringConverter::Flag::Stateless);
    if (!encoder.isValid())
        encoder = QStringEncoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    out.bytes = encoder(text);
    if (!encoder.hasError()) {
        out.ok = true;
        return out;
    }
    out.bytes.clear();

    // Only on failure: find the first line that does not encode, then the character in it.
    const QByteArray name = encoder.name();
    const QStringView all(text);
    qsizetype lineStart = 0;
    while (lineStart < all.size()) {
        qsizetype lineEnd = all.indexOf(QLatin1Char('\n'), lineStart);
        lineEnd = lineEnd < 0 ? all.size() : lineEnd + 1;
        QStringEncoder lineEncoder(name.constData(), QStringConverter::Flag::Stateless);
        // The conversion runs when its result is taken, so it is taken.
        const QByteArray lineBytes = lineEncoder(all.sliced(lineStart, lineEnd - lineStart));
        Q_UNUSED(lineBytes);
        if (lineEncoder.hasError()) {
            for (qsizetype i = lineStart; i < lineEnd;) {
                const qsizetype width =
                    (all[i].isHighSurrogate() && i + 1 < lineEnd && all[i + 1].isLowSurrogate())
                        ? 2
                        : 1;
                QStringEncoder one(name.constData(), QStringConverter::Flag::Stateless);
                const QByteArray oneBytes = one(all.sliced(i, width));
                Q_UNUSED(oneBytes);
                if (one.hasError()) {
                    out.index = i;
                    out.character = width == 2 ? QChar::surrogateToUcs4(all[i], all[i + 1])
                                               : char32_t(all[i].unicode());
                    return out;
                }
                i += width;
            }
        }
        lineStart = lineEnd;
    }
    // The encoder objected to the text as a whole but to no part of it.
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
