#include "core/utf8_split.h"

#include "core/crlf_mismatch.h"
#include "core/framing.h"
#include "core/string_literal.h"
#include "core/word_boundary.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace document {
namespace {
using framing::kCrLf;
using framing::kDeclarationFrame;
using framing::kMainFrame;
using framing::kMainMarker;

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

bool isContinuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The characters after the brace, the case of the letters ignored. Only the ASCII letters
// fold to those of the marker (the buffer compares with Unicode case folding), so comparing
// bytes is exact.
bool isMarkerRest(const char* p)
{
    for (qsizetype k = 1; k < kMainMarker.size(); ++k) {
        const char m = kMainMarker[k];
        const bool letter = m >= 'a' && m <= 'z';
        if ((letter ? char(p[k - 1] | 0x20) : p[k - 1]) != m)
            return false;
    }
    return true;
}

void stripTrailingBreak(QByteArray& text)
{
    if (text.endsWith(kCrLf))
        text.chop(kCrLf.size());
}

// Whether "{main}" at `at` stands as a word of its own. A line break next to the marker is no
// word character, before or after the buffer has made it CR LF.
bool isMainMarkerAt(QByteArrayView text, qsizetype at)
{
    return isMarkerRest(text.data() + at + 1) && standsAsWord(text, at, kMainMarker.size());
}

// Checks bytes [from, to) of the `available` at p to be UTF-8, and every CR among them to be
// followed by an LF and every LF after the first to follow a CR, in pieces that stay in the
// cache for both. A piece ends before a byte that starts a character, so no sequence is cut and
// the pieces are valid exactly when the whole is; the last one may stop up to three bytes short
// of `to`, where what follows is not read yet. Returns where the check stopped, or -1 when the
// bytes are not UTF-8.
qsizetype checkRun(const char* p, qsizetype from, qsizetype to, qsizetype available,
                   qsizetype piece, unsigned char& mismatch)
{
    while (from < to) {
        qsizetype end = std::min(to, from + piece);
        // Four continuation bytes in a row are never valid, and the next piece then starts
        // with one.
        for (int k = 0; k < 3 && end < available && isContinuation(p[end]); ++k)
            --end;
        if (end <= from)
            break;
        if (!QByteArrayView(p + from, end - from).isValidUtf8())
            return -1;
        if (!mismatch)
            mismatch = crLfMismatch(p, from, std::min(end, available - 1));
        from = end;
    }
    return from;
}

// Reads into `to` after its first `filled` bytes until `until` bytes are there or the device
// ends, growing it should the file have grown since its size was taken. False on a read error.
bool readInto(QIODevice& file, QByteArray& to, qsizetype& filled, qsizetype until, bool& ended)
{
    while (filled < until) {
        if (filled == to.size())
            to.resize(std::min(std::max<qsizetype>(2 * to.size(), 64 * 1024), until));
        const qint64 got = file.read(to.data() + filled, std::min(until, to.size()) - filled);
        if (got < 0)
            return false;
        if (got == 0) {
            ended = true;
            return true;
        }
        filled += qsizetype(got);
    }
    return true;
}

// Room for `already` bytes and what is left of the file, but no more than `most`, and one byte
// more, so that its end (or a byte past the most) is seen without growing the array.
QByteArray roomFor(QIODevice& file, qsizetype already, qsizetype most)
{
    const qint64 left = std::max<qint64>(file.size() - file.pos(), 0);
    return QByteArray(qsizetype(std::min<qint64>(already + left, most)) + 1, Qt::Uninitialized);
}

constexpr qsizetype kMarkerLength = kMainMarker.size();
// The bytes a marker test may look at after the brace: the marker and the character after it.
constexpr qsizetype kMarkerReach = kMarkerLength + 4;

ReadSplit readAndSplit(QIODevice& file, qsizetype piece, qint64 byteLimit)
{
    ReadSplit out;
    // The most bytes read; one more says the file holds more.
    const qsizetype most =
        qsizetype(std::clamp<qint64>(byteLimit, 0, std::numeric_limits<qsizetype>::max() / 2));
    // The file is read a piece at a time, and each piece is checked and searched for the marker
    // while it is still in the cache. The bytes from the marker on go to an array of their own,
    // so that neither part is copied out of the other; a file without one, or one that is not
    // UTF-8, stays in the first array.
    QByteArray head = roomFor(file, 0, most);
    QByteArray tail;
    qsizetype headSize = 0, tailSize = 0;
    qsizetype checked = 0;
    unsigned char mismatch = 0;
    bool plain = true;
    // From the second character on: a marker in the very first place is not a split point.
    // The brace is one byte, so the second byte is as good a start as the second character.
    qsizetype searchFrom = 1;
    qsizetype at = -1;
    // Nor is a marker inside a string literal (writeln('{main}')).
    StringLiteralTracker<char> strings;
    bool ended = false;
    const auto failed = [&] {
        out.readFailed = true;
        return std::move(out);
    };
    const auto tooBig = [&] {
        out.tooBig = true;
        return std::move(out);
    };
    while (!ended && at < 0 && plain) {
        if (!readInto(file, head, headSize, std::min(headSize + piece, most + 1), ended))
            return failed();
        if (headSize > most)
            return tooBig();
        const char* const p = head.constData();
        // What the decoder would read as UTF-8 without a loss is the text itself: no byte
        // order mark (whose text the decoder makes itself) and valid UTF-8, which it tries
        // first.
        if (QByteArrayView(p, headSize).startsWith("\xEF\xBB\xBF") ||
            (checked = checkRun(p, checked, ended ? headSize : headSize - 1, headSize, piece,
                                mismatch)) < 0) {
            plain = false;
            break;
        }
        // A candidate is tested once every byte the test may look at has been read, and what
        // the test finds counts only once every byte is known to be UTF-8.
        const qsizetype limit = ended ? headSize : headSize - kMarkerReach;
        while (searchFrom < limit) {
            const void* hit = std::memchr(p + searchFrom, '{', size_t(limit - searchFrom));
            if (!hit) {
                searchFrom = limit;
                break;
            }
            const qsizetype brace = static_cast<const char*>(hit) - p;
            if (brace + kMarkerLength > headSize) {
                searchFrom = headSize; // at the end: no room for a marker
                break;
            }
            if (isMainMarkerAt(QByteArrayView(p, headSize), brace) &&
                !strings.insideString(p, brace)) {
                at = brace;
                break;
            }
            searchFrom = brace + 1;
        }
    }
    if (!plain) {
        if (!readInto(file, head, headSize, most + 1, ended))
            return failed();
        if (headSize > most)
            return tooBig();
        head.truncate(headSize);
        out.bytes = std::move(head);
        return out;
    }
    if (at >= 0) {
        tail = roomFor(file, headSize - at, most - at);
        tailSize = headSize - at;
        std::memcpy(tail.data(), head.constData() + at, size_t(tailSize));
        headSize = at;
        if (!readInto(file, tail, tailSize, most + 1 - at, ended))
            return failed();
        if (at + tailSize > most)
            return tooBig();
        // The first part, and the break before the marker's brace, are checked already: a
        // candidate is tested only once the bytes after it are read, and they are checked
        // first.
        plain = checkRun(tail.constData(), 0, tailSize, tailSize, piece, mismatch) == tailSize;
    }
    head.truncate(headSize);
    tail.truncate(tailSize);
    if (!plain) {
        head.append(tail);
        out.bytes = std::move(head);
        return out;
    }
    const QByteArrayView whole = at < 0 ? QByteArrayView(head) : QByteArrayView(tail);
    if (!whole.isEmpty())
        mismatch |= !whole.endsWith(kCrLf) || head.front() == '\n';

    SplitBytes& split = out.split.emplace();
    // The marker and its neighbours are the same before and after the line breaks are made
    // CR LF, and a piece that ends before a brace ends after a whole line break, so each part
    // can be made CR LF on its own.
    const bool asBuffer = !mismatch;
    if (at < 0) {
        split.declaration = asBuffer ? std::move(head) : bufferTextOf(head, true);
    } else {
        split.hadMainMarker = true;
        split.declaration = asBuffer ? std::move(head) : bufferTextOf(head, false);
        split.mainText = asBuffer ? std::move(tail) : bufferTextOf(tail, true);
        // Cutting the front of an array that is not shared moves nothing.
        if (split.mainText.startsWith(kMainFrame))
            split.mainText.remove(0, kMainFrame.size());
        stripTrailingBreak(split.mainText);
    }
    if (split.declaration.startsWith(kDeclarationFrame))
        split.declaration.remove(0, kDeclarationFrame.size());
    stripTrailingBreak(split.declaration);
    return out;
}

MarkerScan scanFor(QIODevice& file, qsizetype piece, qint64 byteLimit)
{
    MarkerScan out;
    const qint64 most = std::max<qint64>(byteLimit, 0);
    // The window holds the file from `base` on: what is left of the last piece, from a
    // character before the next candidate on (the word test looks at it), and the new piece.
    constexpr qsizetype kBefore = 4;
    // Every read asks for a whole piece (some files take only reads of a multiple of 8 bytes,
    // as /proc/self/pagemap), and past the limit only its last piece is read.
    QByteArray window(piece + kMarkerReach + kBefore, Qt::Uninitialized);
    qint64 base = 0;
    qsizetype held = 0;
    qint64 total = 0;
    qint64 searchFrom = 1; // from the second character on, as the split
    StringLiteralTracker<char> strings;
    bool ended = false;
    while (!ended) {
        const qint64 keep = std::max(base, searchFrom - kBefore);
        strings.passTo(window.constData(), keep, base);
        const qsizetype dropped = qsizetype(keep - base);
        std::memmove(window.data(), window.constData() + dropped, size_t(held - dropped));
        held -= dropped;
        base = keep;
        const qsizetype until = held + piece;
        while (held < until) {
            const qint64 got = file.read(window.data() + held, until - held);
            if (got < 0) {
                out.readFailed = true;
                return out;
            }
            if (got == 0) {
                ended = true;
                break;
            }
            held += qsizetype(got);
            total += got;
        }
        if (total > most) {
            out.tooBig = true;
            return out;
        }
        const char* const p = window.constData();
        if (base == 0 && QByteArrayView(p, held).startsWith("\xEF\xBB\xBF")) {
            out.byteOrderMark = true;
            return out;
        }
        const qint64 end = base + held;
        const qint64 limit = ended ? end : end - kMarkerReach;
        while (searchFrom < limit) {
            const void* hit = std::memchr(p + (searchFrom - base), '{', size_t(limit - searchFrom));
            if (!hit) {
                searchFrom = limit;
                break;
            }
            const qint64 brace = base + (static_cast<const char*>(hit) - p);
            if (brace + kMarkerLength > end) {
                searchFrom = end;
                break;
            }
            if (isMainMarkerAt(QByteArrayView(p, held), qsizetype(brace - base)) &&
                !strings.insideString(p, brace, base)) {
                out.at = brace;
                return out;
            }
            searchFrom = brace + 1;
        }
    }
    return out;
}
} // namespace

QByteArrayView crLfText(QByteArrayView piece, QByteArray& room)
{
    const qsizetype n = piece.size();
    if (n == 0)
        return piece;
    const char* p = piece.data();
    if (p[0] != '\n' && p[n - 1] != '\r' && !crLfMismatch(p, 0, n - 1))
        return piece;
    room = bufferTextOf(piece, false);
    return room;
}

MarkerScan scanForMainMarker(QIODevice& file, qint64 limit)
{
    return scanFor(file, 1024 * 1024, limit);
}

ReadSplit readSplitPlainUtf8(QIODevice& file, qint64 limit)
{
    // A piece of this size stays in a core's own cache while it is looked at.
    return readAndSplit(file, 256 * 1024, limit);
}

namespace testing {
ReadSplit readSplitPlainUtf8(QIODevice& file, qsizetype pieceLength, qint64 limit)
{
    // Under four bytes a piece could not step back to the start of a character.
    return readAndSplit(file, std::max<qsizetype>(pieceLength, 4), limit);
}

MarkerScan scanForMainMarker(QIODevice& file, qsizetype pieceLength, qint64 limit)
{
    return scanFor(file, std::max<qsizetype>(pieceLength, 1), limit);
}
} // namespace testing

} // namespace document
