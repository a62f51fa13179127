// How Open fills a pane: the text goes in without a copy for undoing it, which would hold the
// whole file a second time (as much again as the text itself), and the history starts with it.
#include "gui/pane_accessible.h"
#include "gui/pane_fill.h"
#include "gui/source_pane.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace shell {

bool SourcePane::loadUtf8Text(QByteArray&& utf8)
{
    const QByteArray bytes = std::move(utf8);
    return replaceText(bytes, false);
}

void SourcePane::appendForLoad(const QByteArray& bytes)
{
    // Only the removal of the old text is recorded, so that revertLoad can put it back.
    SendScintilla(SCI_SETUNDOCOLLECTION, 0UL);
    struct CollectAgain {
        SourcePane* pane;
        ~CollectAgain() { pane->SendScintilla(SCI_SETUNDOCOLLECTION, 1UL); }
    } collectAgain{this};
    // uintptr_t: the overload for a text, whatever the width of long (32 bits on Windows).
    SendScintilla(SCI_APPENDTEXT, static_cast<uintptr_t>(bytes.size()), bytes.constData());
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

SourcePane::Fill::Fill(SourcePane& pane, std::function<bool()> beforeBegin)
    : m_pane(pane), m_beforeBegin(std::move(beforeBegin))
{
}

SourcePane::Fill::~Fill()
{
    speakAgain();
}

bool SourcePane::Fill::begin()
{
    if (m_beforeBegin && !m_beforeBegin())
        return false;
    m_pane.SendScintilla(SCI_SETSTATUS, SC_STATUS_OK);
    m_pane.m_loadReplacedText = m_pane.SendScintilla(SCI_GETLENGTH) > 0;
    bool outOfMemory = false;
    try {
        // Recorded, as in loadUtf8Text: the one step revertLoad undoes.
        m_pane.SendScintilla(SCI_CLEARALL);
    } catch (const std::bad_alloc&) {
        outOfMemory = true;
    }
    if (outOfMemory || m_pane.SendScintilla(SCI_GETSTATUS) == SC_STATUS_BADALLOC) {
        m_pane.SendScintilla(SCI_SETSTATUS, SC_STATUS_OK);
        m_pane.revertLoad();
        return false;
    }
    m_pane.SendScintilla(SCI_SETUNDOCOLLECTION, 0UL);
    m_begun = true;
    return true;
}

bool SourcePane::Fill::reserve(qsizetype bytes)
{
    if (bytes < m_room)
        return true;
    // Room for what the user types too (see replaceText), and, should the estimate have been
    // short, an eighth more than before, so that the buffers are not copied again soon.
    const qsizetype room = std::max(bytes + bytes / 64 + 65536, m_room + m_room / 8);
    const qsizetype lines =
        m_length > 0 ? qsizetype(double(m_breaks) * double(room) / double(m_length)) : 0;
    if (!roomFor(room, lines))
        return false;
    try {
        m_pane.SendScintilla(SCI_ALLOCATE, static_cast<unsigned long>(room));
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (m_pane.SendScintilla(SCI_GETSTATUS) == SC_STATUS_BADALLOC)
        return false;
    m_room = room;
    m_checkedLines = std::max(m_checkedLines, lines);
    return true;
}

bool SourcePane::Fill::append(QByteArrayView bytes)
{
    qsizetype breaks = 0;
    qsizetype line = m_line;
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    while (const void* hit = std::memchr(p, '\n', size_t(end - p))) {
        const char* const lineEnd = static_cast<const char*>(hit);
        m_longest = std::max(m_longest, line + qsizetype(lineEnd - p));
        line = 0;
        p = lineEnd + 1;
        ++breaks;
    }
    m_line = line + qsizetype(end - p);
    m_longest = std::max(m_longest, m_line);
    // The line index grows by copying itself as lines come: the memory for it is asked for
    // first, for a quarter more lines each time the text has gone past them.
    if (const qsizetype lines = m_breaks + breaks; lines > m_checkedLines) {
        if (!roomFor(1, lines + lines / 4))
            return false;
        m_checkedLines = lines + lines / 4;
    }
    if (!reserve(m_length + bytes.size()))
        return false;
    bool outOfMemory = false;
    try {
        // uintptr_t: the overload for a text, whatever the width of long (32 bits on Windows).
        m_pane.SendScintilla(SCI_APPENDTEXT, static_cast<uintptr_t>(bytes.size()), bytes.data());
    } catch (const std::bad_alloc&) {
        outOfMemory = true;
    }
    if (outOfMemory || m_pane.SendScintilla(SCI_GETSTATUS) == SC_STATUS_BADALLOC)
        return false;
    if (m_firstPiece < 0) {
        // The first piece is announced as any change is (its notice came before it); the
        // rest goes in without notices, which would have the styling scan the text before
        // each piece as it comes, and is announced once it is all in.
        m_firstPiece = bytes.size();
        m_eventMask = static_cast<unsigned long>(m_pane.SendScintilla(SCI_GETMODEVENTMASK));
        m_pane.SendScintilla(SCI_SETMODEVENTMASK, 0UL);
    }
    m_length += bytes.size();
    m_breaks += breaks;
    return true;
}

void SourcePane::Fill::speakAgain()
{
    if (m_firstPiece < 0)
        return;
    m_pane.SendScintilla(SCI_SETMODEVENTMASK, m_eventMask);
    if (PaneAccessibility* bridge = PaneAccessibility::of(&m_pane))
        bridge->insertedQuietly(long(m_firstPiece), long(m_length - m_firstPiece));
    m_firstPiece = -1;
}

void SourcePane::Fill::discard()
{
    if (!m_begun)
        return;
    speakAgain();
    m_begun = false;
    m_pane.SendScintilla(SCI_SETSTATUS, SC_STATUS_OK);
    m_pane.revertLoad();
}

void SourcePane::Fill::finish()
{
    speakAgain();
    m_pane.SendScintilla(SCI_SETUNDOCOLLECTION, 1UL);
    m_pane.adaptToLineLength(m_longest);
    // As replaceText leaves a pane.
    m_pane.SendScintilla(SCI_SETEMPTYSELECTION, 0);
    m_pane.SendScintilla(SCI_SETFIRSTVISIBLELINE, 0);
    m_pane.SendScintilla(SCI_SETXOFFSET, 0);
}

} // namespace shell
