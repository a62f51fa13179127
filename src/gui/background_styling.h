#pragma once

#include "gui/pascal_carry.h"

#include <QObject>
#include <QTimer>

#include <vector>

class QsciScintilla;

namespace shell {

// Styles a pane's Pascal text where it is shown instead of from the top down to it. Left to
// itself the component styles everything in front of what it shows, so the first jump to the
// end of a big file (Ctrl+End, a search, the scroll bar) styled all of it at once: seconds for
// 64 MiB. Here a pass that follows only what the lexer carries from line to line (see
// pascal_carry.h), run in short slices after each change, knows the lexer's state at every
// line's start; shown lines are styled from it just before they are painted, exactly as from
// the top, and each line only once until it changes. The component is told the whole text is
// styled, so it never styles on its own except just after an edit, from the edited line,
// where its start is given the carry it needs. Folding, which the panes never show, is off.
class BackgroundStyling : public QObject {
    Q_OBJECT
public:
    explicit BackgroundStyling(QsciScintilla* pane);

    // Whether the pass knows every line's carry (nothing left for the slices).
    bool settled() const;
    // Whether a line holds the styles the lexer gives it, the changes so far counted, with
    // nothing left for the component to restyle on its own.
    bool lineStyled(long line);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void beforeChange(long position);
    void takeChange();
    void scanThrough(long line);
    bool scanBlock();
    bool take(const std::vector<pascal::Carry>& found, long toLine);
    void scanInPieces(long line);
    const char* textBetween(long from, long to);
    void slice();
    void styleShown();
    void noteRestyled();
    void painted();
    struct Shown {
        long top;
        long bottom;
    };
    Shown shown() const;
    void seed(long line);
    void allStyled();
    void reachEveryLine();
    long lineCount() const;
    long lineStart(long line) const;

    QsciScintilla* m_pane;
    pascal::Lexing m_lexing;
    // Per line: the carry at its start (low seven bits), and whether its styles are right.
    std::vector<pascal::Carry> m_lines;
    // The carries of lines 0..m_exact are those of the text as it is; after it they are those
    // from before the last changes, shifted with their lines, until a line's carry comes out
    // as it was past every changed line, where the rest holds again.
    long m_exact = 0;
    long m_changedTo = -1;
    // Lines m_exact..m_frontier were found by the pass before the changes since, all of them
    // at or before m_recentTo: past it a carry as before makes them hold again.
    long m_frontier = 0;
    long m_recentTo = -1;
    // The change the component is about to make: its line and the line count before it.
    bool m_pending = false;
    long m_pendingLine = 0;
    long m_pendingLines = 0;
    // Where the component restyles from on its own after the changes since the last paint.
    long m_restyledFrom = -1;
    QTimer m_slices;
    std::vector<char> m_copy;
};

} // namespace shell
