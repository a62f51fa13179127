#include "gui/pane_scroll_width.h"

#include <Qsci/qsciscintillabase.h>

#include <algorithm>

namespace shell {

PaneScrollWidth::PaneScrollWidth(QsciScintillaBase* pane) : QObject(pane), m_pane(pane)
{
    // The component's own following stays off: it is what delays and repeats the redraw.
    m_pane->SendScintilla(QsciScintillaBase::SCI_SETSCROLLWIDTHTRACKING, 0UL);
    // The layouts of the shown lines stay cached, so measuring them after a paint lays out
    // nothing again.
    m_pane->SendScintilla(QsciScintillaBase::SCI_SETLAYOUTCACHE,
                          static_cast<unsigned long>(QsciScintillaBase::SC_CACHE_PAGE));
    connect(m_pane, &QsciScintillaBase::SCN_PAINTED, this, &PaneScrollWidth::painted);
    connect(m_pane, &QsciScintillaBase::SCN_CHARADDED, this, &PaneScrollWidth::typed);
    follow(true);
}

void PaneScrollWidth::follow(bool on)
{
    m_following = on;
    if (!on)
        return;
    m_pane->SendScintilla(QsciScintillaBase::SCI_SETSCROLLWIDTH, 1UL);
}

long PaneScrollWidth::widestOf(long first, long last) const
{
    using B = QsciScintillaBase;
    long widest = 0;
    for (long line = first; line <= last; ++line) {
        const long start = m_pane->SendScintilla(B::SCI_POSITIONFROMLINE, line);
        const long end = m_pane->SendScintilla(B::SCI_GETLINEENDPOSITION, line);
        if (end > start)
            widest =
                std::max(widest, m_pane->SendScintilla(B::SCI_POINTXFROMPOSITION, 0UL, end) -
                                     m_pane->SendScintilla(B::SCI_POINTXFROMPOSITION, 0UL, start));
    }
    // Room for the caret after the last character, as the component leaves it.
    return widest + 1;
}

void PaneScrollWidth::widenTo(long widest)
{
    using B = QsciScintillaBase;
    if (!m_following || widest <= m_pane->SendScintilla(B::SCI_GETSCROLLWIDTH))
        return;
    const long width = widest + std::max(1, m_pane->viewport()->width());
    m_pane->SendScintilla(B::SCI_SETSCROLLWIDTH, static_cast<unsigned long>(width));
}

void PaneScrollWidth::typed()
{
    // Before the key's paint: a wider range repaints the view, and that paint is the key's.
    if (!m_following)
        return;
    using B = QsciScintillaBase;
    const long line =
        m_pane->SendScintilla(B::SCI_LINEFROMPOSITION, m_pane->SendScintilla(B::SCI_GETCURRENTPOS));
    widenTo(widestOf(line, line));
}

void PaneScrollWidth::painted()
{
    if (!m_following)
        return;
    using B = QsciScintillaBase;
    const long first = m_pane->SendScintilla(B::SCI_GETFIRSTVISIBLELINE);
    const long last = std::min(first + m_pane->SendScintilla(B::SCI_LINESONSCREEN),
                               m_pane->SendScintilla(B::SCI_GETLINECOUNT) - 1);
    const long widest = widestOf(first, last);
    // A wider range set during a paint makes the component paint the whole view twice; after
    // it, once. Lines come wider into view this way when scrolled to or pasted, not typed.
    if (widest > m_pane->SendScintilla(B::SCI_GETSCROLLWIDTH))
        QMetaObject::invokeMethod(
            this, [this, widest] { widenTo(widest); }, Qt::QueuedConnection);
}

} // namespace shell
