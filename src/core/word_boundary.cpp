/*
 * Decides whether a match is bounded by characters that cannot belong to a word. The UTF-16 and
 * UTF-8 overloads both enter one template, where the type of the view selects the decoders, and
 * the code points they give go through the same test. Only the two neighbours of the match are
 * decoded, so the cost does not grow with the text.
 */
#include "core/word_boundary.h"

#include <QChar>

namespace document {

namespace {
// A word character is a letter, a digit (of any script) or the underscore.
bool isWordCharacter(char32_t c)
{
    return c == U'_' || QChar::isLetterOrNumber(c);
}

char32_t codePointAt(QStringView text, qsizetype pos)
{
    const QChar c = text[pos];
    // Joining the pair lets a letter beyond U+FFFF be tested as one character.
    if (c.isHighSurrogate() && pos + 1 < text.size() && text[pos + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(c, text[pos + 1]);
    return c.unicode();
}

char32_t codePointBefore(QStringView text, qsizetype pos)
{
    const QChar c = text[pos - 1];
    if (c.isLowSurrogate() && pos >= 2 && text[pos - 2].isHighSurrogate())
        return QChar::surrogateToUcs4(text[pos - 2], c);
    return c.unicode();
}

bool isContinuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The code point whose sequence starts at i.
char32_t codePointAt(QByteArrayView text, qsizetype i)
{
    const auto byte = [&](qsizetype k) {
        // Bytes past the end read as 0, so a cut sequence is never read outside the view.
        return i + k < text.size() ? char32_t(static_cast<unsigned char>(text[i + k])) : 0;
    };
    const char32_t b0 = byte(0);
    if (b0 < 0x80)
        return b0;
    if (b0 < 0xE0)
        return (b0 & 0x1F) << 6 | (byte(1) & 0x3F);
    // E4 B8 AD gives 0x4000 | 0xE00 | 0x2D = U+4E2D, a letter.
    if (b0 < 0xF0)
        return (b0 & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
    return (b0 & 0x07) << 18 | (byte(1) & 0x3F) << 12 | (byte(2) & 0x3F) << 6 | (byte(3) & 0x3F);
}

char32_t codePointBefore(QByteArrayView text, qsizetype i)
{
    qsizetype start = i - 1;
    // Steps back over at most three continuation bytes, the longest tail a UTF-8 character has.
    while (start > 0 && i - start < 4 && isContinuation(text[start]))
        --start;
    return codePointAt(text, start);
}

template <typename View> bool standsAsWordIn(View text, qsizetype pos, qsizetype length)
{
    if (pos > 0 && isWordCharacter(codePointBefore(text, pos)))
        return false;
    const qsizetype end = pos + length;
    return end >= text.size() || !isWordCharacter(codePointAt(text, end));
}
} // namespace

bool standsAsWord(QStringView text, qsizetype pos, qsizetype length)
{
    return standsAsWordIn(text, pos, length);
}

bool standsAsWord(QByteArrayView utf8, qsizetype pos, qsizetype length)
{
    return standsAsWordIn(utf8, pos, length);
}

} // namespace document
