// How Open fills a pane: the text goes in without a copy for undoing it, which would hold the
// whole file a second time (as much again as the text itself), and the history starts with it.
#include "gui/source_pane.h"

#include <cstdlib>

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

} // namespace shell
