#include "document/utf8_split.h"

#include <QChar>

#include <cstring>

namespace document {
namespace {
constexpr QByteArrayView kCrLf = "\r\n";
constexpr QByteArrayView kDeclarationFrame =
    "{This program was edited by Korvane yu yan bian ji qi.}\r\n{head}\r\n";
constexpr QByteArrayView kMainFrame = "{main}\r\n";

// Nonzero when, for some i in [from, to), "a CR at i" and "an LF at i + 1" disagree. In blocks
// of a fixed length without branches, which the compiler turns into vector compares.
unsigned char crLfMismatch(const char* p, qsizetype from, qsizetype to)
{
    constexpr qsizetype block = 4096;
    unsigned char mismatch = 0;
    for (; from + block <= to && !mismatch; from += block) {
        const char* const b = p + from;
        for (qsizetype i = 0; i < block; ++i)
            mismatch |= (unsigned char)(b[i] == '\r') ^ (unsigned char)(b[i + 1] == '\n');
    }
    for (qsizetype i = from; i < to && !mismatch; ++i)
        mismatch |= (unsigned char)(p[i] == '\r') ^ (unsigned char)(p[i + 1] == '\n');
    return mismatch;
}

// The text is as the buffer holds it already: CR LF breaks only, and one at the end.
bool isBufferText(QByteArrayView text)
{
    const qsizetype n = text.size();
    if (n == 0)
        return true;
    return text.endsWith(kCrLf) && text.front() != '\n' && !crLfMismatch(text.data(), 0, n - 1);
}

// A piece of the file as the buffer holds it: every CR LF, lone CR and lone LF becomes CR LF.
// The last piece of the file also gets a CR LF after a last line that has none. A piece must
// not end between the CR and the LF of a pair.
QByteArray bufferTextOf(QByteArrayView piece, bool last)
{
    const qsizetype n = piece.size();
    // Room for the worst case, every byte a lone break; only the pages written are ever
    // touched, and the rest is given back below without a copy.
    QByteArray out(2 * n + 2, Qt::Uninitialized);
    char* o = out.data();
    const char* p = piece.data();
    const char* const end = p + n;
    while (p < end) {
        const char c = *p++;
        if (c != '\r' && c != '\n') {
            *o++ = c;
            continue;
        }
        *o++ = '\r';
        *o++ = '\n';
        if (c == '\r' && p < end && *p == '\n')
            ++p;
    }
    if (last && n > 0 && piece.back() != '\r' && piece.back() != '\n') {
        *o++ = '\r';
        *o++ = '\n';
    }
    out.truncate(o - out.constData());
    out.squeeze();
    return out;
}

bool isWordCharacter(char32_t c)
{
    return c == U'_' || QChar::isLetterOrNumber(c);
}

bool isContinuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The code point whose sequence starts at i (valid UTF-8).
char32_t codePointAt(QByteArrayView text, qsizetype i)
{
    const auto byte = [&](qsizetype k) {
        return i + k < text.size() ? char32_t(static_cast<unsigned char>(text[i + k])) : 0;
    };
    const char32_t b0 = byte(0);
    if (b0 < 0x80)
        return b0;
    if (b0 < 0xE0)
        return (b0 & 0x1F) << 6 | (byte(1) & 0x3F);
    if (b0 < 0xF0)
        return (b0 & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
    return (b0 & 0x07) << 18 | (byte(1) & 0x3F) << 12 | (byte(2) & 0x3F) << 6 | (byte(3) & 0x3F);
}

char32_t codePointBefore(QByteArrayView text, qsizetype i)
{
    qsizetype start = i - 1;
    while (start > 0 && i - start < 4 && isContinuation(text[start]))
        --start;
    return codePointAt(text, start);
}

// The five characters after the brace, the case of the letters ignored. Only the ASCII letters
// fold to "main" (the buffer compares with Unicode case folding), so comparing bytes is exact.
bool isMarkerRest(const char* p)
{
    const auto lower = [](char c) { return char(c | 0x20); };
    return lower(p[0]) == 'm' && lower(p[1]) == 'a' && lower(p[2]) == 'i' && lower(p[3]) == 'n' &&
           p[4] == '}';
}

void stripTrailingBreak(QByteArray& text)
{
    if (text.endsWith(kCrLf))
        text.chop(kCrLf.size());
}

// Where the split takes "{main}": the byte offset, or -1.
qsizetype findMainMarker(QByteArrayView text)
{
    constexpr qsizetype length = 6; // "{main}"
    const qsizetype n = text.size();
    // From the second character on: a marker in the very first place is not a split point.
    // The brace is one byte, so the second byte is as good a start as the second character.
    for (qsizetype from = 1; from + length <= n;) {
        const void* hit = std::memchr(text.data() + from, '{', size_t(n - from));
        if (!hit)
            return -1;
        const qsizetype at = static_cast<const char*>(hit) - text.data();
        if (at + length > n)
            return -1;
        // A line break next to the marker is no word character, before or after the buffer
        // has made it CR LF.
        if (isMarkerRest(text.data() + at + 1) && !isWordCharacter(codePointBefore(text, at)) &&
            (at + length == n || !isWordCharacter(codePointAt(text, at + length))))
            return at;
        from = at + 1;
    }
    return -1;
}
} // namespace

SplitBytes splitSectionedUtf8(QByteArray&& text)
{
    SplitBytes out;
    // The marker and its neighbours are the same before and after the line breaks are made
    // CR LF, and a piece that ends before a brace ends after a whole line break, so each part
    // can be made CR LF on its own.
    const qsizetype at = findMainMarker(text);
    const bool asBuffer = isBufferText(text);
    if (at < 0) {
        out.declaration = asBuffer ? std::move(text) : bufferTextOf(text, true);
    } else {
        out.hadMainMarker = true;
        if (!asBuffer) {
            out.declaration = bufferTextOf(QByteArrayView(text).first(at), false);
            out.mainText = bufferTextOf(QByteArrayView(text).sliced(at), true);
            text = QByteArray();
        } else if (at <= text.size() - at) {
            // The longer part keeps the bytes where they are (cutting its ends moves nothing)
            // and only the shorter is copied.
            out.declaration = text.first(at);
            text.remove(0, at);
            out.mainText = std::move(text);
        } else {
            out.mainText = text.sliced(at);
            text.truncate(at);
            out.declaration = std::move(text);
        }
        if (out.mainText.startsWith(kMainFrame))
            out.mainText.remove(0, kMainFrame.size());
        stripTrailingBreak(out.mainText);
    }
    if (out.declaration.startsWith(kDeclarationFrame))
        out.declaration.remove(0, kDeclarationFrame.size());
    stripTrailingBreak(out.declaration);
    return out;
}

bool readsAsPlainUtf8(QByteArrayView bytes)
{
    return !bytes.startsWith("\xEF\xBB\xBF") && bytes.isValidUtf8();
}

} // namespace document
