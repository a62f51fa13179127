#include "gui/background_styling.h"

#include <Qsci/qsciscintilla.h>

#include <QDeadlineTimer>
#include <QEvent>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

namespace shell {

namespace {

using Sci = QsciScintillaBase;
constexpr pascal::Carry kStyled = 0x80;
// A slice scans this much at a time, whole lines, and stops after a few milliseconds, so the
// window stays responsive while a big file is read through.
constexpr long kBlock = 256 * 1024;
constexpr long kShortBlock = 2 * 1024;
// The least text each of the pieces scanned side by side is given.
constexpr long kPiece = 1024 * 1024;
constexpr int kSliceMilliseconds = 2;
// Lines taken or scanned again at a time.
constexpr std::size_t kRun = 64;
constexpr long kRescanLines = 256;

// The component's direct call, which returns pointers whole where `long` is 32 bits wide.
using DirectCall = std::intptr_t (*)(void*, unsigned int, std::uintptr_t, std::intptr_t);

} // namespace

BackgroundStyling::BackgroundStyling(QsciScintilla* pane)
    : QObject(pane), m_pane(pane), m_lexing(pascal::lexingOf(pane->lexer()))
{
    m_pane->SendScintilla(Sci::SCI_SETPROPERTY, "fold", "0");
    // Where the component styles on its own before a paint (a jump right after an edit, before
    // the pane was painted again), a few milliseconds at a time instead of all the text in
    // front of the target; the paint that follows styles what it shows from the carries.
    m_pane->SendScintilla(Sci::SCI_SETIDLESTYLING, Sci::SC_IDLESTYLING_TOVISIBLE);
    m_lines.assign(std::size_t(lineCount()), pascal::kUnknown);
    m_lines[0] = 0;
    m_exact = 0;
    m_slices.setSingleShot(true);
    m_slices.setInterval(0);
    connect(&m_slices, &QTimer::timeout, this, &BackgroundStyling::slice);
    // The pane asks for the notices before a change only (see source_pane.cpp).
    connect(m_pane, &QsciScintillaBase::SCN_MODIFIED, this,
            [this](int position, int type, const char*, int, int, int, int, int, int, int) {
                if (type & (Sci::SC_MOD_BEFOREINSERT | Sci::SC_MOD_BEFOREDELETE))
                    beforeChange(position);
            });
    m_pane->viewport()->installEventFilter(this);
    connect(m_pane, &QsciScintillaBase::SCN_PAINTED, this, &BackgroundStyling::painted);
    if (m_lines.size() > 1)
        m_slices.start();
}

bool BackgroundStyling::settled() const
{
    return !m_pending && m_exact >= lineCount() - 1;
}

bool BackgroundStyling::lineStyled(long line)
{
    takeChange();
    return m_restyledFrom < 0 && line >= 0 && line < long(m_lines.size()) &&
           (m_lines[std::size_t(line)] & kStyled);
}

long BackgroundStyling::lineCount() const
{
    return m_pane->SendScintilla(Sci::SCI_GETLINECOUNT);
}

long BackgroundStyling::lineStart(long line) const
{
    return m_pane->SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
}

void BackgroundStyling::beforeChange(long position)
{
    takeChange();
    const long line = m_pane->SendScintilla(Sci::SCI_LINEFROMPOSITION, position);
    // The component restyles from this line once the change is made: its start gets the carry.
    scanThrough(line);
    seed(line);
    m_pending = true;
    m_pendingLine = line;
    m_pendingLines = lineCount();
    m_restyledFrom = m_restyledFrom < 0 ? line : std::min(m_restyledFrom, line);
    // The slices begin as soon as the change is made and the event loop runs again.
    if (!m_slices.isActive())
        m_slices.start();
}

void BackgroundStyling::takeChange()
{
    if (!m_pending)
        return;
    m_pending = false;
    const long line = m_pendingLine;
    const long added = lineCount() - m_pendingLines;
    const auto after = m_lines.begin() + line + 1;
    if (added > 0)
        m_lines.insert(after, std::size_t(added), pascal::kUnknown);
    else if (added < 0)
        m_lines.erase(after, after - added);
    const long last = line + std::max(added, 0L);
    for (long j = line; j <= last && j < long(m_lines.size()); ++j)
        m_lines[std::size_t(j)] &= pascal::Carry(~kStyled);
    auto shifted = [&](long j) { return j > line ? std::max(line, j + added) : j; };
    m_changedTo = std::max(shifted(m_changedTo), last);
    // What the pass had found past this line holds again once a carry comes out as before,
    // past this change and any other since.
    m_frontier = shifted(m_frontier);
    m_recentTo = m_recentTo >= 0 ? shifted(m_recentTo) : -1;
    if (line <= m_exact)
        m_frontier = std::max(m_frontier, shifted(m_exact));
    if (line <= m_frontier)
        m_recentTo = std::max(m_recentTo, last);
    m_exact = std::min(m_exact, line);
    if (long(m_lines.size()) != lineCount()) {
        // Never expected; start over rather than trust carries of other lines.
        m_lines.assign(std::size_t(lineCount()), pascal::kUnknown);
        m_lines[0] = 0;
        m_exact = 0;
        m_changedTo = lineCount() - 1;
        m_frontier = 0;
        m_recentTo = -1;
    }
    if (!m_slices.isActive())
        m_slices.start();
}

void BackgroundStyling::scanThrough(long line)
{
    if (m_exact < line)
        scanInPieces(line);
    while (m_exact < line && scanBlock()) {
    }
}

// The text from `from` to `to` in one piece, the component's own where it is one already. A
// range across the gap in its buffer is copied: asking the component for it would close the
// gap there, moving text that a keystroke at the caret moves back.
const char* BackgroundStyling::textBetween(long from, long to)
{
    auto* direct =
        reinterpret_cast<DirectCall>(m_pane->SendScintillaPtrResult(Sci::SCI_GETDIRECTFUNCTION));
    void* self = m_pane->SendScintillaPtrResult(Sci::SCI_GETDIRECTPOINTER);
    auto range = [&](long start, long length) {
        return reinterpret_cast<const char*>(
            direct(self, Sci::SCI_GETRANGEPOINTER, std::uintptr_t(start), std::intptr_t(length)));
    };
    const long gap = m_pane->SendScintilla(Sci::SCI_GETGAPPOSITION);
    if (to <= gap || from >= gap)
        return range(from, to - from);
    m_copy.resize(std::size_t(to - from));
    std::memcpy(m_copy.data(), range(from, gap - from), std::size_t(gap - from));
    std::memcpy(m_copy.data() + (gap - from), range(gap, to - gap), std::size_t(to - gap));
    return m_copy.data();
}

bool BackgroundStyling::scanBlock()
{
    const long lines = long(m_lines.size());
    if (m_exact >= lines - 1) {
        m_changedTo = -1;
        return false;
    }
    const long from = lineStart(m_exact);
    // Just after a change the carries mostly come out as before a line or two on: a short
    // block, so that a keystroke is not followed by a scan of the whole block.
    const bool justChanged =
        std::abs(m_exact - m_changedTo) <= 1 || std::abs(m_exact - m_recentTo) <= 1;
    const long block = justChanged ? kShortBlock : kBlock;
    const long toLine =
        std::min(m_pane->SendScintilla(Sci::SCI_LINEFROMPOSITION, from + block) + 1, lines - 1);
    const long to = lineStart(toLine);
    const char* text = textBetween(from, to);
    const char before =
        from > 0 ? char(m_pane->SendScintilla(Sci::SCI_GETCHARAT, from - 1)) : char(0);
    const pascal::Carry start = m_lines[std::size_t(m_exact)] & pascal::Carry(~kStyled);

    std::vector<pascal::Carry> found(std::size_t(toLine - m_exact));
    pascal::scanCarries(m_lexing, text, std::size_t(to - from), before, start, found.data());
    return take(found, toLine);
}

// The carries of the lines after m_exact through `toLine`, as they are now.
bool BackgroundStyling::take(const std::vector<pascal::Carry>& found, long toLine)
{
    const long lines = long(m_lines.size());
    pascal::Carry* const entries = m_lines.data() + m_exact + 1;
    for (std::size_t k = 0; k < found.size(); ++k) {
        // A run of lines none of which keeps its carry is taken whole: after Open that is
        // every line, a million of them at 64 MiB.
        if (k % kRun == 0 && k + kRun <= found.size()) {
            bool kept = false;
            for (std::size_t x = k; x < k + kRun; ++x)
                kept |= pascal::Carry(entries[x] & ~kStyled) == found[x];
            if (!kept) {
                std::memcpy(entries + k, found.data() + k, kRun);
                k += kRun - 1;
                continue;
            }
        }
        const long line = m_exact + 1 + long(k);
        pascal::Carry& entry = entries[k];
        if ((entry & ~kStyled) == found[k]) {
            // Past every change the old carries hold again from here on.
            if (line > m_changedTo) {
                m_exact = m_frontier = lines - 1;
                m_changedTo = m_recentTo = -1;
                return false;
            }
            // Past the changes since the pass went further, what it found there holds.
            if (line > m_recentTo && line < m_frontier) {
                m_exact = m_frontier;
                m_recentTo = -1;
                return m_exact < lines - 1;
            }
        } else {
            entry = found[k];
        }
    }
    m_exact = toLine;
    if (m_exact >= m_frontier) {
        m_frontier = m_exact;
        m_recentTo = -1;
    }
    return m_exact < lines - 1;
}

// A long way to go at once (a jump right after Open): the text is cut at line starts into
// pieces scanned side by side, each after the first from the carry it had before (plain code
// where none is known). Only the calling thread changes anything and it waits for the others,
// so the text cannot change under them. A piece whose start turns out to carry something else
// is scanned again from the right carry.
void BackgroundStyling::scanInPieces(long line)
{
    const long lines = long(m_lines.size());
    const long from = lineStart(m_exact);
    long toLine = std::min(line, lines - 1);
    // Up to the buffer's gap only: the text before it and after it are each in one piece.
    const long gap = m_pane->SendScintilla(Sci::SCI_GETGAPPOSITION);
    if (from < gap && gap < lineStart(toLine))
        toLine = m_pane->SendScintilla(Sci::SCI_LINEFROMPOSITION, gap);
    const long to = lineStart(toLine);
    const unsigned threads = std::max(1U, std::min(8U, std::thread::hardware_concurrency()));
    const int pieces = int(std::min<long>(threads, (to - from) / kPiece));
    if (pieces < 2)
        return;
    const char* text = textBetween(from, to);
    const auto count = static_cast<std::size_t>(pieces);
    std::vector<long> startLine(count + 1);
    std::vector<long> startPos(count + 1);
    std::vector<pascal::Carry> guess(count);
    startLine[0] = m_exact;
    startPos[0] = from;
    guess[0] = m_lines[std::size_t(m_exact)] & pascal::Carry(~kStyled);
    for (int k = 1; k < pieces; ++k) {
        const long nominal = from + (to - from) / pieces * k;
        const long l = std::clamp(m_pane->SendScintilla(Sci::SCI_LINEFROMPOSITION, nominal) + 1,
                                  startLine[std::size_t(k) - 1], toLine);
        startLine[std::size_t(k)] = l;
        startPos[std::size_t(k)] = lineStart(l);
        const pascal::Carry known = m_lines[std::size_t(l)] & pascal::Carry(~kStyled);
        guess[std::size_t(k)] = known == pascal::kUnknown ? pascal::Carry(0) : known;
    }
    startLine[std::size_t(pieces)] = toLine;
    startPos[std::size_t(pieces)] = to;
    const char before =
        from > 0 ? char(m_pane->SendScintilla(Sci::SCI_GETCHARAT, from - 1)) : char(0);

    std::vector<pascal::Carry> found(std::size_t(toLine - m_exact));
    auto run = [&](int k, pascal::Carry start) {
        const long a = startPos[std::size_t(k)];
        const long b = startPos[std::size_t(k) + 1];
        if (b > a)
            pascal::scanCarries(m_lexing, text + (a - from), std::size_t(b - a),
                                k == 0 ? before : text[a - from - 1], start,
                                found.data() + (startLine[std::size_t(k)] - m_exact));
    };
    std::vector<std::thread> helpers;
    for (int k = 1; k < pieces; ++k) {
        try {
            helpers.emplace_back(run, k, guess[std::size_t(k)]);
        } catch (const std::system_error&) {
            run(k, guess[std::size_t(k)]);
        }
    }
    run(0, guess[0]);
    for (std::thread& helper : helpers)
        helper.join();
    // A piece that began in the wrong carry is scanned again from the right one only until a
    // line's carry comes out as the first scan found it: from there on the two agree, since
    // the carry at a line's start is all the lexer takes into that line.
    std::vector<pascal::Carry> again;
    auto rescan = [&](int k, pascal::Carry start) {
        long at = startLine[std::size_t(k)];
        const long last = startLine[std::size_t(k) + 1];
        long a = startPos[std::size_t(k)];
        while (at < last) {
            const long chunkLine = std::min(at + kRescanLines, last);
            const long chunkEnd = lineStart(chunkLine);
            again.assign(std::size_t(chunkLine - at), pascal::kUnknown);
            pascal::scanCarries(m_lexing, text + (a - from), std::size_t(chunkEnd - a),
                                text[a - from - 1], start, again.data());
            pascal::Carry* const old = found.data() + (at - m_exact);
            for (std::size_t x = 0; x < again.size(); ++x) {
                if (old[x] == again[x])
                    return;
                old[x] = again[x];
            }
            start = again.back();
            a = chunkEnd;
            at = chunkLine;
        }
    };
    for (int k = 1; k < pieces; ++k) {
        const long l = startLine[std::size_t(k)];
        if (l <= startLine[std::size_t(k) - 1])
            continue;
        const pascal::Carry actual = found[std::size_t(l - m_exact - 1)];
        if (actual != guess[std::size_t(k)])
            rescan(k, actual);
    }
    take(found, toLine);
}

void BackgroundStyling::slice()
{
    takeChange();
    reachEveryLine();
    const QDeadlineTimer deadline(kSliceMilliseconds);
    while (scanBlock())
        if (deadline.hasExpired()) {
            m_slices.start();
            return;
        }
}

void BackgroundStyling::seed(long line)
{
    if (line <= 0)
        return;
    const pascal::Carry carry = m_lines[std::size_t(line)] & pascal::Carry(~kStyled);
    const long end = m_pane->SendScintilla(Sci::SCI_GETENDSTYLED);
    const long start = lineStart(line);
    m_pane->SendScintilla(Sci::SCI_STARTSTYLING, static_cast<unsigned long>(start - 1), 0L);
    m_pane->SendScintilla(Sci::SCI_SETSTYLING, 1UL, long(carry & pascal::kStyleMask));
    m_pane->SendScintilla(Sci::SCI_SETLINESTATE, static_cast<unsigned long>(line - 1),
                          long(pascal::lineStateOf(carry)));
    // Never past what the component has yet to restyle after an earlier change.
    m_pane->SendScintilla(Sci::SCI_STARTSTYLING, static_cast<unsigned long>(std::min(end, start)),
                          0L);
}

// The lexer keeps a state for every line it styles, in a table the component grows to the line
// styled: the first paint of the end of a big file grew it there, a few milliseconds of fresh
// memory (4 bytes a line) in front of that paint. Grown here instead, once the text is in and
// Open's copy of the file has gone, it costs the jump nothing and adds nothing to Open's peak.
void BackgroundStyling::reachEveryLine()
{
    const long last = lineCount() - 1;
    if (m_pane->SendScintilla(Sci::SCI_GETMAXLINESTATE) > last)
        return;
    // The same state again: the table grows, and no line's state changes.
    m_pane->SendScintilla(
        Sci::SCI_SETLINESTATE, static_cast<unsigned long>(last),
        m_pane->SendScintilla(Sci::SCI_GETLINESTATE, static_cast<unsigned long>(last)));
}

void BackgroundStyling::allStyled()
{
    m_pane->SendScintilla(Sci::SCI_STARTSTYLING,
                          static_cast<unsigned long>(m_pane->SendScintilla(Sci::SCI_GETLENGTH)),
                          0L);
}

// The lines the component restyled itself since the last look, from a seeded line: whole
// lines only, the one it stopped in may be styled in part. It goes on from there next time.
// Styled to the end of the text, it stopped in no line: the last one is whole too. Left
// unmarked, a key typed in the last line had every paint after it restyle the whole view.
void BackgroundStyling::noteRestyled()
{
    if (m_restyledFrom < 0)
        return;
    const long lines = long(m_lines.size());
    const long endStyled = m_pane->SendScintilla(Sci::SCI_GETENDSTYLED);
    const bool toTheEnd = endStyled >= m_pane->SendScintilla(Sci::SCI_GETLENGTH);
    const long upTo =
        toTheEnd ? lines
                 : std::min(m_pane->SendScintilla(Sci::SCI_LINEFROMPOSITION, endStyled), lines);
    for (long j = m_restyledFrom; j < upTo; ++j)
        m_lines[std::size_t(j)] |= kStyled;
    m_restyledFrom = toTheEnd ? -1 : upTo;
}

BackgroundStyling::Shown BackgroundStyling::shown() const
{
    const long top = m_pane->SendScintilla(
        Sci::SCI_DOCLINEFROMVISIBLE,
        static_cast<unsigned long>(m_pane->SendScintilla(Sci::SCI_GETFIRSTVISIBLELINE)));
    const long bottom =
        std::min(top + m_pane->SendScintilla(Sci::SCI_LINESONSCREEN) + 1, long(m_lines.size()) - 1);
    return {top, bottom};
}

void BackgroundStyling::styleShown()
{
    takeChange();
    noteRestyled();
    const long length = m_pane->SendScintilla(Sci::SCI_GETLENGTH);
    const long lines = long(m_lines.size());
    const auto [top, bottom] = shown();
    // The carries through the shown lines as the text is now: a line whose carry changed has
    // lost its styles, whatever it showed before.
    scanThrough(bottom);
    // Just after typing, the component restyles from the edited line on as it paints, which
    // repaints only what changed; where that line is not shown, the pane styles what is.
    const long endStyled = m_pane->SendScintilla(Sci::SCI_GETENDSTYLED);
    long own = lines;
    if (m_restyledFrom >= top && m_restyledFrom <= bottom)
        own = m_restyledFrom;
    else
        m_restyledFrom = -1;
    long line = top;
    while (line <= bottom && line < own) {
        if (m_lines[std::size_t(line)] & kStyled) {
            ++line;
            continue;
        }
        long last = line;
        while (last < bottom && last + 1 < own && !(m_lines[std::size_t(last + 1)] & kStyled))
            ++last;
        seed(line);
        const long end = last + 1 < lines ? lineStart(last + 1) : length;
        m_pane->SendScintilla(Sci::SCI_COLOURISE, static_cast<unsigned long>(lineStart(line)), end);
        for (long j = line; j <= last; ++j)
            m_lines[std::size_t(j)] |= kStyled;
        line = last + 1;
    }
    if (own < lines)
        m_pane->SendScintilla(Sci::SCI_STARTSTYLING, static_cast<unsigned long>(endStyled), 0L);
    else
        allStyled();
}

void BackgroundStyling::painted()
{
    if (m_restyledFrom < 0)
        return;
    noteRestyled();
    m_restyledFrom = -1;
    allStyled();
    // Where the component stopped short of the shown lines, the next paint styles the rest.
    const auto [top, bottom] = shown();
    for (long j = top; j <= bottom; ++j)
        if (!(m_lines[std::size_t(j)] & kStyled)) {
            m_pane->viewport()->update();
            return;
        }
}

bool BackgroundStyling::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint)
        styleShown();
    return QObject::eventFilter(watched, event);
}

} // namespace shell
