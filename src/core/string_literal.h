#pragma once

#include <QtGlobal>

#include <algorithm>

namespace document {

// Whether places in a text lie inside a Pascal string literal: after an odd number of quotes
// on their own line (a quote doubled inside a string counts twice and changes nothing; a
// string never spans lines). The places must come in increasing order: the text before each
// is looked at once, so a file with many of them costs no more than one pass.
template <typename Char> class StringLiteralTracker {
public:
    bool insideString(const Char* text, qsizetype at)
    {
        // Back to the line's start, but no further than the last place asked.
        qsizetype lineStart = at;
        while (lineStart > m_scanned && text[lineStart - 1] != Char('\r') &&
               text[lineStart - 1] != Char('\n'))
            --lineStart;
        if (lineStart > m_scanned)
            m_odd = false;
        m_odd ^= (std::count(text + lineStart, text + at, Char('\'')) & 1) != 0;
        m_scanned = at;
        return m_odd;
    }

private:
    qsizetype m_scanned = 0;
    bool m_odd = false; // the quotes from the line's start to m_scanned
};

} // namespace document
