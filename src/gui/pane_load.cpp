// How Open fills a pane: the text goes in without a copy for undoing it, which would hold the
// whole file a second time (as much again as the text itself), and the history starts with it.
#include "gui/source_pane.h"

#include <algorithm>
#include <cstdlib>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace shell {

namespace {
// A piece of the text: a few of them take the whole file, and each stays small beside it.
constexpr qsizetype kPiece = 4 << 20;

// Where the piece that starts at `from` ends: after its last line break, so that no CR LF
// pair and no character is cut; a longer line is cut before a byte that starts a character.
qsizetype pieceEnd(QByteArrayView text, qsizetype from)
{
    const qsizetype end = std::min(text.size(), from + kPiece);
    if (end == text.size())
        return end;
    const qsizetype lineEnd = text.first(end).lastIndexOf('\n');
    if (lineEnd >= from)
        return lineEnd + 1;
    qsizetype at = end;
    while (at > from + 1 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
        --at;
    return at;
}

// Gives the whole pages of [from, to) back to the system; they read as zeros afterwards, so
// only bytes nobody reads again go. Elsewhere the bytes stay until they are released whole.
void givePagesBack(const char* from, const char* to)
{
#ifdef Q_OS_LINUX
    static const auto page = static_cast<quintptr>(::sysconf(_SC_PAGESIZE));
    const quintptr first = (reinterpret_cast<quintptr>(from) + page - 1) / page * page;
    const quintptr last = reinterpret_cast<quintptr>(to) / page * page;
    if (last > first)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
#else
    Q_UNUSED(from);
    Q_UNUSED(to);
#endif
}
} // namespace

bool SourcePane::loadUtf8Text(QByteArray&& utf8)
{
    QByteArray bytes = std::move(utf8);
    return replaceText(bytes, false);
}

void SourcePane::appendForLoad(QByteArray& bytes)
{
    // Only the removal of the old text is recorded, so that revertLoad can put it back.
    SendScintilla(SCI_SETUNDOCOLLECTION, 0UL);
    struct CollectAgain {
        SourcePane* pane;
        ~CollectAgain() { pane->SendScintilla(SCI_SETUNDOCOLLECTION, 1UL); }
    } collectAgain{this};
    // The pane's buffers are there already, as large as the text; the bytes go in a piece at
    // a time, and each piece's pages are given back as soon as the pane holds a copy, so that
    // the line index and what else grows with the text never stands beside the whole file.
    // Bytes that another array shares are kept as they are.
    const bool spend = bytes.isDetached();
    const QByteArrayView text(bytes);
    qsizetype from = 0;
    while (from < text.size()) {
        const qsizetype end = pieceEnd(text, from);
        // uintptr_t: the overload for a text, whatever the width of long (32 bits on Windows).
        SendScintilla(SCI_APPENDTEXT, static_cast<uintptr_t>(end - from), text.data() + from);
        if (spend)
            givePagesBack(text.data() + from, text.data() + end);
        from = end;
    }
    bytes = QByteArray();
}

bool SourcePane::roomFor(qsizetype bytes, qsizetype lines)
{
    // A buffer the component fails to grow is left claiming the room it did not get, and the
    // next change writes past its end; putting the old text back would be that change. So the
    // memory is asked for first, untouched, and given back at once: the text and its styles,
    // and for each line its start, its fold level and its state, the starts twice while they
    // grow. What fails here leaves the pane as it is.
    constexpr qsizetype kBytesPerLine = 24;
    const qsizetype index = (lines + 1) * kBytesPerLine;
    // Called through a pointer the compiler cannot see through: an allocation that is only
    // tested and freed may otherwise be taken to succeed and left out.
    static void* (*volatile allocate)(size_t) = std::malloc;
    void* text = allocate(size_t(bytes));
    void* styles = text ? allocate(size_t(bytes)) : nullptr;
    void* lineIndex = styles ? allocate(size_t(index)) : nullptr;
    const bool room = lineIndex != nullptr;
    std::free(lineIndex);
    std::free(styles);
    std::free(text);
    return room;
}

void SourcePane::revertLoad()
{
    // What went in is not in the history: it goes the same way, and the one recorded step,
    // the removal of the old text, is undone. A pane that was empty has no such step, and
    // undoing would take back the user's last edit instead.
    SendScintilla(SCI_SETUNDOCOLLECTION, 0UL);
    SendScintilla(SCI_CLEARALL);
    SendScintilla(SCI_SETUNDOCOLLECTION, 1UL);
    if (m_loadReplacedText)
        SendScintilla(SCI_UNDO);
    m_loadReplacedText = false;
}

void SourcePane::commitLoad()
{
    // The old text's copy goes too: the history of an opened file starts with its text.
    SendScintilla(SCI_EMPTYUNDOBUFFER);
    m_loadReplacedText = false;
}

} // namespace shell
