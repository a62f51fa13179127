#include "core/plain_stream.h"

#include "core/framing.h"
#include "core/utf8_split.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>

namespace document {
namespace {
using framing::kCrLf;
using framing::kDeclarationFrame;

bool isContinuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Where the bytes end after their last whole character: a sequence cut off by the end of the
// piece waits for the rest of it. Bytes that are no UTF-8 at all are left for the check.
qsizetype wholeCharactersEnd(const char* p, qsizetype n)
{
    qsizetype lead = n;
    while (lead > 0 && n - lead < 4 && isContinuation(p[lead - 1]))
        --lead;
    if (lead == 0)
        return n;
    --lead;
    const auto b = static_cast<unsigned char>(p[lead]);
    const qsizetype length = b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    return n - lead >= length ? n : lead;
}

// Gives the sink the text as the split would leave it, a piece at a time: the frame is
// looked at once its length is there, and a line break at the end is held back until more
// text follows it.
class Giver {
public:
    Giver(TextSink& sink, qint64 fileBytes, qint64 sinkLimit)
        : m_sink(sink), m_fileBytes(fileBytes), m_sinkLimit(sinkLimit)
    {
    }

    // `read`: the file's bytes taken in so far, for the room the whole text will want.
    bool give(QByteArrayView text, qint64 read, bool last, PlainStream& out)
    {
        m_in = read;
        if (!m_frameSeen) {
            m_early.append(text);
            if (m_early.size() < kDeclarationFrame.size() && !last)
                return true;
            m_frameSeen = true;
            if (m_early.startsWith(kDeclarationFrame))
                m_early.remove(0, kDeclarationFrame.size());
            text = m_early;
        }
        if (text.isEmpty())
            return true;
        if (m_heldBreak && !put(kCrLf, out))
            return false;
        m_heldBreak = text.endsWith(kCrLf);
        if (m_heldBreak)
            text.chop(kCrLf.size());
        if (!put(text, out))
            return false;
        m_early = QByteArray();
        return true;
    }

    // A text that turned out empty begins the sink all the same: it is the pane's new text.
    bool begin(PlainStream& out)
    {
        if (!m_begun && !(m_begun = m_sink.begin()))
            out.outOfMemory = true;
        return m_begun;
    }

private:
    bool put(QByteArrayView text, PlainStream& out)
    {
        if (text.isEmpty())
            return true;
        if (m_given + text.size() > m_sinkLimit) {
            out.notPlain = true;
            return false;
        }
        m_out += text.size();
        if (!begin(out))
            return false;
        if (m_given + text.size() > m_reserved) {
            // The rest of the file, grown as what came so far grew when its breaks were made
            // CR LF: the pane's buffers are then sized once.
            const qint64 rest = std::max<qint64>(m_fileBytes - m_in, 0);
            const double grows = m_in > 0 ? std::max(1.0, double(m_out) / double(m_in)) : 1.0;
            m_reserved = m_given + text.size() + qint64(double(rest) * grows);
            m_reserved = std::min(m_reserved, m_sinkLimit);
            if (!m_sink.reserve(qsizetype(m_reserved))) {
                out.outOfMemory = true;
                return false;
            }
        }
        if (!m_sink.append(text)) {
            out.outOfMemory = true;
            return false;
        }
        m_given += text.size();
        return true;
    }

    TextSink& m_sink;
    const qint64 m_fileBytes;
    const qint64 m_sinkLimit;
    qint64 m_in = 0;       // the file's bytes read
    qint64 m_out = 0;      // and what they became
    qint64 m_given = 0;    // what the sink holds
    qint64 m_reserved = 0; // what it was asked to make room for
    QByteArray m_early;    // the start of the text, until the frame can be looked at
    bool m_frameSeen = false;
    bool m_begun = false;
    bool m_heldBreak = false;
};

PlainStream stream(QIODevice& file, TextSink& sink, qsizetype piece, qint64 byteLimit,
                   qint64 sinkLimit)
{
    PlainStream out;
    const qint64 most = std::max<qint64>(byteLimit, 0);
    Giver giver(sink, std::max<qint64>(file.size() - file.pos(), 0), sinkLimit);
    // Room for the piece and what a piece may leave over: the start of a character cut off by
    // its end, or a CR whose LF may come next.
    QByteArray raw(piece + 4, Qt::Uninitialized);
    QByteArray converted;
    qsizetype carried = 0;
    qint64 total = 0;
    bool ended = false;
    while (!ended) {
        qsizetype filled = carried;
        while (filled < carried + piece) {
            // A whole piece asked for each time, as the marker scan reads.
            const qint64 got = file.read(raw.data() + filled, carried + piece - filled);
            if (got < 0) {
                out.readFailed = true;
                return out;
            }
            if (got == 0) {
                ended = true;
                break;
            }
            filled += qsizetype(got);
            total += got;
            if (total > most)
                break;
        }
        if (total > most) {
            out.tooBig = true;
            return out;
        }
        const char* const p = raw.constData();
        // The decoder makes the text of a file with a byte order mark itself.
        if (total == filled && QByteArrayView(p, filled).startsWith("\xEF\xBB\xBF")) {
            out.notPlain = true;
            return out;
        }
        qsizetype cut = ended ? filled : wholeCharactersEnd(p, filled);
        if (!ended && cut > 0 && p[cut - 1] == '\r')
            --cut;
        const QByteArrayView bytes(p, cut);
        if (!bytes.isValidUtf8()) {
            out.notPlain = true;
            return out;
        }
        if (!giver.give(crLfText(bytes, converted), total - (filled - cut), ended, out))
            return out;
        carried = filled - cut;
        std::memmove(raw.data(), p + cut, size_t(carried));
    }
    giver.begin(out);
    return out;
}
} // namespace

PlainStream streamPlainUtf8(QIODevice& file, TextSink& sink, qint64 limit, qint64 sinkLimit)
{
    return stream(file, sink, 1024 * 1024, limit, sinkLimit);
}

namespace testing {
PlainStream streamPlainUtf8(QIODevice& file, TextSink& sink, qsizetype pieceLength, qint64 limit,
                            qint64 sinkLimit)
{
    return stream(file, sink, std::max<qsizetype>(pieceLength, 4), limit, sinkLimit);
}
} // namespace testing

} // namespace document
