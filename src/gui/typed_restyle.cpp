#include "gui/typed_restyle.h"

#include <Qsci/qscilexerpascal.h>
#include <Qsci/qsciscintillabase.h>

#include <QByteArray>

#include <algorithm>
#include <cstring>

namespace shell {

namespace {

using Sci = QsciScintillaBase;

// How far from the typed characters a resting place is looked for.
constexpr long kReach = 4096;

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The words that change what the lexer carries along a line, in any case and anywhere
// (comments and strings included, to be sure).
bool holdsCarriedWord(const QByteArray& text)
{
    static const char* const words[] = {"asm", "property", "exports"};
    const qsizetype size = text.size();
    const char* const p = text.constData();
    for (qsizetype i = 0; i < size; ++i) {
        const char c = char(p[i] | 0x20);
        if (c != 'a' && c != 'p' && c != 'e')
            continue;
        for (const char* word : words) {
            const auto n = qsizetype(std::strlen(word));
            if (word[0] != c || i + n > size)
                continue;
            qsizetype k = 1;
            while (k < n && char(p[i + k] | 0x20) == word[k])
                ++k;
            if (k == n)
                return true;
        }
    }
    return false;
}

class Line {
public:
    explicit Line(QsciScintillaBase* pane) : m_pane(pane) {}
    char charAt(long position) const
    {
        return char(m_pane->SendScintilla(Sci::SCI_GETCHARAT, position));
    }
    // A blank the lexer passed over as plain text: it starts afresh after it.
    bool restsAfter(long position) const
    {
        return isBlank(charAt(position)) &&
               m_pane->SendScintilla(Sci::SCI_GETSTYLEAT, position) == QsciLexerPascal::Default;
    }
    QByteArray text(long from, long to) const
    {
        QByteArray bytes(qsizetype(to - from), Qt::Uninitialized);
        m_pane->SendScintilla(Sci::SCI_GETTEXTRANGE, from, to, bytes.data());
        return bytes;
    }
    void colourise(long from, long to) const
    {
        m_pane->SendScintilla(Sci::SCI_COLOURISE, static_cast<unsigned long>(from), to);
    }

private:
    QsciScintillaBase* m_pane;
};

} // namespace

void restyleTyped(QsciScintillaBase* pane, long line, long at, long length, bool wasStyled)
{
    const Line l(pane);
    const long start = pane->SendScintilla(Sci::SCI_POSITIONFROMLINE, line);
    const long end =
        line + 1 < pane->SendScintilla(Sci::SCI_GETLINECOUNT)
            ? pane->SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line + 1))
            : pane->SendScintilla(Sci::SCI_GETLENGTH);
    const bool carriesNothing =
        line == 0 || pane->SendScintilla(Sci::SCI_GETLINESTATE, line - 1) == 0;
    if (!wasStyled || !carriesNothing) {
        l.colourise(start, end);
        return;
    }
    // Back from the typed characters to a resting place; the styles before it do not depend
    // on what follows it.
    long from = at;
    const long farthest = std::max(start, at - kReach);
    while (from > farthest && !l.restsAfter(from - 1))
        --from;
    if (from > start && !l.restsAfter(from - 1))
        from = start;
    // On past them to a blank that was at rest before: the lexer starts afresh after it.
    const long typedEnd = at + length;
    const long reach = std::min(end, typedEnd + kReach);
    long to = typedEnd + 1;
    while (to <= reach && !l.restsAfter(to - 1))
        ++to;
    if (to > reach)
        to = end;
    if (holdsCarriedWord(l.text(start, to))) {
        l.colourise(start, end);
        return;
    }
    l.colourise(from, to);
    // At rest there again: the rest of the line is styled as it was. Else it goes on from here.
    if (to < end && !l.restsAfter(to - 1))
        l.colourise(to, end);
    else
        pane->SendScintilla(Sci::SCI_STARTSTYLING, static_cast<unsigned long>(end), 0L);
}

} // namespace shell
